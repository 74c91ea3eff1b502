// The composer's emoji button and docked emoji panel, and how picked emoji
// enter the text.
#include "screens/conversation/composer_area.h"
#include "screens/conversation/recording_controls.h"

#include "screens/conversation/emoji_dock_panel.h"
#include "screens/settings/emoji_sets_page.h"
#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "session/session.h"
#include "store/emoji_recents.h"
#include "ui/composer_input.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr QChar kPlaceholder(0xFFFC);

} // namespace

void ComposerArea::_buildEmoji() {
    _emojiButton = new kit::IconButton(QStringLiteral("mood"), L::emojiTitle(), _row);
    _emojiButton->setObjectName(QStringLiteral("composerEmoji"));
    _emojiButton->setAccessibleName(L::emojiTitle());
    connect(_emojiButton, &QToolButton::clicked, this, [this] { toggleEmojiPanel(); });
    connect(&localeNotifier(), &LocaleNotifier::changed, _emojiButton, [this] {
        _emojiButton->setToolTip(L::emojiTitle());
        _emojiButton->setAccessibleName(L::emojiTitle());
    });
    // The first of the leading buttons, whatever joins them later.
    _leading->insertWidget(0, _emojiButton, 0, Qt::AlignBottom);
}

void ComposerArea::_followEmojiIn() {
    // Before the draft binding's own handler, so the draft saved holds the ids as they now are.
    _emojiTextBefore = _input->text();
    connect(_input, &ComposerInput::valueChanged, this, [this] { _followEmojiPlaceholders(); });
}

EmojiDockPanel* ComposerArea::emojiPanel() const { return _emojiPanel; }

void ComposerArea::_refreshEmoji() {
    if (!_emojiButton)
        return;
    _emojiButton->setColorRole(int(_emojiPanelOpen ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant));
    _emojiButton->setEnabled(!_recording || !_recording->locksComposer());
    if (_emojiPanel)
        _emojiPanel->setVisible(_emojiPanelOpen && _row->isVisibleTo(this));
}

void ComposerArea::toggleEmojiPanel() {
    if (_emojiPanelOpen) {
        closeEmojiPanel();
        focusInput();
        return;
    }
    _emojiPanelOpen = true;
    EmojiDockPanel::Callbacks callbacks;
    callbacks.onTextEmoji = [this](const QString& emoji) { insertTextEmoji(emoji); };
    callbacks.onCustomEmoji = [this](const QString& fileId) { insertCustomEmoji(fileId); };
    callbacks.onClose = [this] { closeEmojiPanel(); };
    // Not awaited: the page stays open on its own.
    callbacks.onInstallSets = [this] { openEmojiSetsPage(this, _session); };
    _emojiPanel = new EmojiDockPanel(_session, std::move(callbacks), this);
    // Right above the composer row, below whatever sits over it.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(_row), _emojiPanel);
    // The input gives up the caret while the panel is open.
    if (QWidget* focused = window()->focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    _refresh();
}

void ComposerArea::closeEmojiPanel() {
    if (!_emojiPanelOpen)
        return;
    _emojiPanelOpen = false;
    if (_emojiPanel) {
        // Later: the close may come from a button of the panel itself.
        _emojiPanel->hide();
        _emojiPanel->deleteLater();
        _emojiPanel = nullptr;
    }
    _refresh();
}

qsizetype ComposerArea::_emojiInsertPosition() const {
    const QTextCursor cursor = _input->textCursor();
    const qsizetype length = _input->text().size();
    const qsizetype anchor = cursor.anchor();
    if (cursor.isNull() || anchor < 0 || anchor > length)
        return length;
    return anchor;
}

void ComposerArea::insertTextEmoji(const QString& emoji) {
    if (emoji.isEmpty())
        return;
    EmojiRecents::I().record(emoji); // not awaited; a refused write only loses the copy on disk
    const qsizetype at = _emojiInsertPosition();
    // Formatting ranges follow the insertion; the change stores the draft.
    _input->replaceRange(at, at, emoji);
}

void ComposerArea::insertCustomEmoji(const QString& fileId) {
    if (fileId.isEmpty())
        return;
    const qsizetype at = _emojiInsertPosition();
    // The n-th placeholder of the text stands for the n-th id, so the id goes
    // where its placeholder does, not simply at the end.
    const QString before = _input->text().left(at);
    const qsizetype index = std::min<qsizetype>(before.count(kPlaceholder), _emojiFileIds.size());
    _emojiFileIds.insert(index, fileId);
    _emojiTextBefore = _input->text();
    _emojiTextBefore.insert(at, kPlaceholder);
    // The change below stores the draft with the new id.
    _input->replaceRange(at, at, QString(kPlaceholder));
}

void ComposerArea::_followEmojiPlaceholders() {
    const QString now = _input->text();
    const QString old = std::exchange(_emojiTextBefore, now);
    // A restored draft brings its own ids; an emptied list has nothing to follow.
    if (_applyingDraft || _emojiFileIds.isEmpty() || old == now)
        return;
    // What changed lies between the common start and the common end.
    qsizetype head = 0;
    const qsizetype shorter = std::min(old.size(), now.size());
    while (head < shorter && old.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old.at(old.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    const qsizetype removed = QStringView(old).mid(head, old.size() - head - tail).count(kPlaceholder);
    if (removed == 0)
        return;
    // A deleted placeholder takes its id along, so the others keep theirs.
    const qsizetype first = QStringView(old).left(head).count(kPlaceholder);
    if (first >= _emojiFileIds.size())
        return;
    _emojiFileIds.remove(first, std::min(removed, _emojiFileIds.size() - first));
}

} // namespace zuno

/*
 * Keeps a plain text document and a separate list of formatted ranges in step while either the
 * user or the program edits. Each document change first moves the ranges, then applies formats
 * that a chord left pending at the caret, then refreshes the detected links, and only after that
 * does the highlighter paint the changed blocks. Program edits run under a depth counter, which
 * keeps them from being reported as the user's. Keys, chords and menu items mostly end in signals,
 * and the widget's height follows the number of laid out lines.
 */
#include "ui/composer_input.h"

#include "core/logging.h"
#include "domain/formatting.h"
#include "domain/message_links.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "ui/bubbles/message_body_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

// While composing every spoiler shows its text on a tint, and links are
// coloured like those of a sent message.
void addFormat(QTextCharFormat& f, const std::string& type, const BodyStyle& style) {
    f.merge(type == formatting::textLink ? linkTextStyle(style.link) : formatEntityStyle(type, style, true, true));
}

// Whether text typed at `at` joins an entity of `type`: only strictly inside one does.
bool carriedAt(const formatted_text::Entities& entities, const std::string& type, qint64 at) {
    // With an entity over 2..6, positions 3 to 5 are inside; 2 and 6 are not, so typing at either
    // edge stays outside.
    return std::any_of(entities.begin(), entities.end(), [&](const v1::Entity& e) {
        return e.type() == type && qint64(e.offset()) < at && qint64(e.offset()) + e.length() > at;
    });
}

} // namespace

// Paints the input's entities and detected links over each block; the text
// itself stays plain.
class EntityHighlighter : public QSyntaxHighlighter {
public:
    EntityHighlighter(ComposerInput& input) : QSyntaxHighlighter(input.document()), _input(input) {}

protected:
    void highlightBlock(const QString& blockText) override {
        // Entities and links use offsets into the whole text, while setFormat() wants offsets
        // within the block. An entity over 3..12 in a block spanning 8..14 is cut to 8..12 and
        // painted at 0..4.
        const qint64 blockStart = currentBlock().position();
        const qint64 blockEnd = blockStart + blockText.size();
        const auto& entities = _input.entities();
        const BodyStyle style = bodyStyleFor(kit::theme(), _input.font());
        const auto paint = [&](qint64 start, qint64 end, const std::string& type) {
            const qint64 from = std::max(start, blockStart);
            const qint64 to = std::min(end, blockEnd);
            if (from >= to)
                return;
            // Formats of overlapping entities add up.
            for (qint64 i = from; i < to; ++i) {
                // Reads back what earlier calls set on this character and merges into it; one
                // setFormat() over the whole range would wipe the formats of overlapping entities.
                QTextCharFormat f = format(int(i - blockStart));
                addFormat(f, type, style);
                setFormat(int(i - blockStart), 1, f);
            }
        };
        for (const auto& e : entities)
            paint(e.offset(), qint64(e.offset()) + e.length(), e.type());
        if (!_links)
            return;
        for (const auto& link : *_links)
            paint(link.start(), link.end(), formatting::textLink);
    }

public:
    // The links of the whole text, found once per change rather than per block.
    void setLinks(std::optional<QList<TextLink>> links) { _links = std::move(links); }

private:
    ComposerInput& _input;
    std::optional<QList<TextLink>> _links;
};

QString composerFormatLabel(const QString& type) {
    if (type == u"bold")
        return L::bold();
    if (type == u"italic")
        return L::italic();
    if (type == u"underline")
        return L::underlined();
    if (type == u"strikethrough")
        return L::strikethrough();
    if (type == u"code")
        return L::monospace();
    if (type == u"spoiler")
        return L::spoiler();
    return type;
}

const QStringList& ComposerInput::formatTypes() {
    static const QStringList types = {QStringLiteral("bold"),          QStringLiteral("italic"),
                                      QStringLiteral("underline"),     QStringLiteral("strikethrough"),
                                      QStringLiteral("code"),          QStringLiteral("spoiler")};
    return types;
}

ComposerInput::ComposerInput(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("composerInput"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // sizeHint() adds up only lines, contents margins and a constant, so a document margin would
    // make the text taller than the widget.
    document()->setDocumentMargin(0);
    // Before the highlighter connects: it repaints the changed block with the entities already moved.
    connect(document(), &QTextDocument::contentsChange, this, &ComposerInput::_onContentsChange);
    _highlighter = new EntityHighlighter(*this);
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerInput::valueChanged);
    // Wrapping can add or drop a line without a key press, so the height follows the layout rather
    // than the text.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerInput::_refreshHeight);
    // Typing moves the caret along with the pending formats; any other move drops them.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (_pending.at >= 0 && (textCursor().hasSelection() || caret() != _pending.at))
            _pending = {};
    });
    _refreshHeight();
}

ComposerInput::~ComposerInput() = default;

void ComposerInput::setEntities(formatted_text::Entities entities) {
    _entities = std::move(entities);
    const QString text = toPlainText();
    // The links depend on the entities as well as the text, so they are found again before
    // repainting.
    _highlighter->setLinks(messageLinks(text, _entities));
    _highlighter->rehighlight();
    Q_EMIT valueChanged();
}

void ComposerInput::setValue(const QString& text, formatted_text::Entities entities) {
    // The blocker silences only this widget; the document still reports the change, so
    // _onContentsChange() runs and updates _length. The depth counter keeps pending formats from
    // being applied to the program's text.
    ++_programDepth;
    {
        const QSignalBlocker quiet(this); // one valueChanged below, not two
        setPlainText(text);
    }
    --_programDepth;
    // The cursor signal that normally drops pending formats may have been blocked above, so they
    // are dropped by hand.
    _pending = {};
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    setEntities(std::move(entities));
}

// Works on a copy of the cursor: inserting over its selection replaces the range and leaves the
// copy behind the new text, and setTextCursor() then makes that the visible caret. Positions are
// offsets into the current text and must lie within it.
void ComposerInput::replaceRange(qsizetype start, qsizetype end, const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    ++_programDepth;
    cursor.insertText(text);
    --_programDepth;
    setTextCursor(cursor);
}

qsizetype ComposerInput::caret() const { return textCursor().position(); }

void ComposerInput::_onContentsChange(int position, int removed, int added) {
    const QString text = toPlainText();
    const qint64 oldLength = _length;
    _length = text.size();
    // A whole-text change may count the document's final separator; the lengths
    // before and after tell what really changed.
    qint64 realRemoved = std::clamp<qint64>(removed, 0, std::max<qint64>(oldLength - position, 0));
    // Replacing "abc" by "hello" may be reported as 4 removed and 6 added. Removed is clamped to
    // the old length 3, and added becomes 3 + (5 - 3) = 5.
    qint64 realAdded = realRemoved + (_length - oldLength);
    // If the numbers still don't fit, everything from the position on counts as replaced. With
    // lengths 10 before and 4 after, position 2 and 3 removed, added would be -3, so it becomes 8
    // removed and 2 added.
    if (realAdded < 0 || position + realAdded > _length) {
        realRemoved = std::max<qint64>(oldLength - position, 0);
        realAdded = std::max<qint64>(_length - position, 0);
    }
    Q_UNUSED(added);
    if (realRemoved || realAdded)
        _entities = formatted_text::followEdit(_entities, position, realRemoved, realAdded);
    // Pending formats apply only to a pure insertion by the user exactly where the chord was
    // pressed. The entities must have followed the edit by now, as _applyPending() works in the
    // new offsets.
    if (_programDepth == 0 && realRemoved == 0 && realAdded > 0 && position == _pending.at)
        _applyPending(position, realAdded);
    _highlighter->setLinks(messageLinks(text, _entities));
    if (_programDepth == 0 && (realRemoved || realAdded))
        Q_EMIT userEdited();
}

// Records that the next typed text should differ from what its position would give it. Inside bold
// text the chord puts bold in the off list, elsewhere in the on list; pressing it again at the
// same caret removes the entry and restores the default. Entries made at another position are
// discarded first.
void ComposerInput::_togglePending(const QString& type) {
    const qsizetype at = caret();
    if (_pending.at != at)
        _pending = {at, {}, {}};
    if (_pending.on.removeOne(type) || _pending.off.removeOne(type))
        return;
    (carriedAt(_entities, type.toStdString(), at) ? _pending.off : _pending.on).append(type);
}

// Gives the text just inserted at position the pending formats: types switched on extend or add an
// entity, types switched off are cut out of the entities around it.
void ComposerInput::_applyPending(qint64 position, qint64 added) {
    const qint64 end = position + added;
    for (const QString& type : std::as_const(_pending.on)) {
        const std::string wanted = type.toStdString();
        if (carriedAt(_entities, wanted, position))
            continue;
        // Typed text that meets an entity of the type grows it, rather than a row of touching ones.
        auto grown = std::find_if(_entities.begin(), _entities.end(), [&](const v1::Entity& e) {
            // With bold over 0..4 and one character typed at 4, the entity grows to 0..5. Entities
            // that carry a value are never extended this way.
            return e.type() == wanted && !e.has_value() && qint64(e.offset()) + e.length() == position;
        });
        if (grown != _entities.end())
            grown->set_length(grown->length() + quint32(added));
        else
            _entities.push_back(formatting::_entity(type, quint32(position), quint32(added)));
    }
    for (const QString& type : std::as_const(_pending.off)) {
        const std::string wanted = type.toStdString();
        formatted_text::Entities kept;
        for (const v1::Entity& e : _entities) {
            const qint64 from = e.offset();
            const qint64 to = from + e.length();
            // Only an entity that starts before the typed text and ends after it is cut, so both
            // halves are non-empty. Bold over 0..11 with one character typed at 4 becomes 0..4 and
            // 5..11.
            if (e.type() != wanted || from >= position || to <= end) {
                kept.push_back(e);
                continue;
            }
            // The entity grew over the typed text: it is cut around it.
            v1::Entity before = e;
            before.set_length(quint32(position - from));
            v1::Entity after = e;
            after.set_offset(quint32(end));
            after.set_length(quint32(to - end));
            kept.push_back(std::move(before));
            kept.push_back(std::move(after));
        }
        _entities = std::move(kept);
    }
    _entities = formatting::_normalize(_entities);
    // Moves the pending position to the end of the typed text, where the caret lands. The cursor
    // handler then sees a match and keeps the formats for the next character.
    _pending.at = end;
}

// The modifiers must match exactly, so Ctrl+Shift+B is no chord; only the keypad flag is
// disregarded.
std::optional<QString> ComposerInput::_chordFormat(const QKeyEvent* e) const {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (e->key()) {
        case Qt::Key_B: return QStringLiteral("bold");
        case Qt::Key_I: return QStringLiteral("italic");
        case Qt::Key_U: return QStringLiteral("underline");
        default: return std::nullopt;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        switch (e->key()) {
        case Qt::Key_X: return QStringLiteral("strikethrough");
        case Qt::Key_M: return QStringLiteral("code");
        case Qt::Key_P: return QStringLiteral("spoiler");
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

bool ComposerInput::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent() then handles.
        auto* key = static_cast<QKeyEvent*>(e);
        // The chords and a cancelling Escape belong to the input, not to the window's shortcuts.
        if (_chordFormat(key) || (key->key() == Qt::Key_Escape && _escapeHandled)) {
            e->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

void ComposerInput::keyPressEvent(QKeyEvent* e) {
    // Chords come before everything else. With a selection the owner is asked to format it;
    // without one the format is only noted for the next typed text.
    if (const auto type = _chordFormat(e)) {
        const QTextCursor c = textCursor();
        if (c.hasSelection())
            Q_EMIT formatRequested(*type, c.selectionStart(), c.selectionEnd());
        else
            _togglePending(*type);
        e->accept();
        return;
    }
    // Dropping the keypad flag lets Enter on the number pad submit too. Combinations not handled
    // below, such as Ctrl+Enter, go to the base class.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::ShiftModifier) {
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
            e->accept();
            return;
        }
        if (mods == Qt::NoModifier) {
            Q_EMIT submitted();
            e->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        if (mods == Qt::NoModifier && document()->isEmpty()) {
            Q_EMIT editLastRequested();
            e->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (mods == Qt::NoModifier && _escapeHandled) {
            Q_EMIT cancelRequested();
            e->accept();
            return;
        }
        e->ignore(); // the page may use it
        return;
    default: break;
    }
    QPlainTextEdit::keyPressEvent(e);
}

QMenu* ComposerInput::buildContextMenu(const QPoint& pos) {
    QMenu* menu = createStandardContextMenu(pos);
    menu->setObjectName(QStringLiteral("composerFormatMenu"));
    const QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    // characterCount() includes the final paragraph separator, so "abc" counts 4 and a selection
    // may end at 3 at most. Without a valid selection the menu stays the standard one.
    if (start < 0 || start == end || end > document()->characterCount() - 1)
        return menu;
    // Inserting each item before the same action keeps formatTypes() order. With an empty menu
    // this is null and insertAction() appends.
    QAction* first = menu->actions().value(0);
    for (const QString& type : formatTypes()) {
        auto* action = new QAction(composerFormatLabel(type), menu);
        action->setObjectName(QStringLiteral("composerFormat-") + type);
        // The range is captured when the menu is built, so the item acts on that selection even if
        // the caret moves while the menu is open.
        connect(action, &QAction::triggered, this, [this, type, start, end] {
            qCDebug(lcScreens).noquote() << "FMT: menu tap" << type << QStringLiteral("%1..%2").arg(start).arg(end);
            Q_EMIT formatRequested(type, start, end);
        });
        menu->insertAction(first, action);
    }
    auto* link = new QAction(L::link2(), menu);
    link->setObjectName(QStringLiteral("composerFormat-text_link"));
    connect(link, &QAction::triggered, this, [this, start, end] { Q_EMIT linkRequested(start, end); });
    menu->insertAction(first, link);
    if (first)
        menu->insertSeparator(first);
    return menu;
}

void ComposerInput::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = buildContextMenu(e->pos());
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

bool ComposerInput::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void ComposerInput::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    // Only the text: formats, pictures and markup of the clipboard stay out.
    QString text = source->text();
    // Pairs go first; replacing lone "\r" before them would turn each "\r\n" into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    textCursor().insertText(text);
    ensureCursorVisible();
}

void ComposerInput::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        // The painted formats are derived from the widget's font and the theme, and the height
        // from its line spacing, so both are redone.
        _highlighter->rehighlight();
        _refreshHeight();
    }
}

void ComposerInput::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    _refreshHeight();
}

QSize ComposerInput::sizeHint() const {
    const int lineHeight = fontMetrics().lineSpacing();
    // Height is counted in whole lines from 1 to kMaxVisibleLines: an empty input shows one line,
    // nine lines show six and the rest scrolls.
    int lines = 1;
    if (auto* layout = document()->documentLayout())
        lines = std::clamp(int(std::ceil(layout->documentSize().height())), 1, kMaxVisibleLines);
    const QMargins m = contentsMargins();
    return {200, lines * lineHeight + m.top() + m.bottom() + 2};
}

QSize ComposerInput::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {60, fontMetrics().lineSpacing() + m.top() + m.bottom() + 2};
}

void ComposerInput::_refreshHeight() {
    // QPlainTextEdit's layout counts lines, not pixels.
    const int h = sizeHint().height();
    // setFixedHeight() triggers resizeEvent(), which calls back here; the comparison ends that
    // loop once the height fits.
    if (h != height()) {
        setFixedHeight(h);
        updateGeometry();
    }
}

} // namespace zuno

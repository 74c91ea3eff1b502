// The composer area: its pieces, their texts and when each shows.
#include "screens/conversation/composer_area.h"

#include "screens/conversation/composer_attachments.h"
#include "screens/conversation/composer_rules.h"
#include "screens/conversation/mention_list.h"
#include "screens/conversation/permission_banner.h"
#include "screens/conversation/recording_controls.h"
#include "screens/conversation/reply_keyboard_bar.h"
#include "screens/routes.h"
#include "screens/settings/notify_platform.h"
#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "session/messages/composer_drafts.h"
#include "session/session.h"
#include "ui/composer_input.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuno {

namespace {

// The round filled send button.
class SendButton : public QToolButton {
public:
    explicit SendButton(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("composerSend"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        // Tab focus alone means a mouse click on the button leaves the caret in the input, so the
        // user can go on typing after a send.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Enter presses it, as it does every button of ours.
    void keyPressEvent(QKeyEvent* e) override {
        // Keys the helper does not take go on to QToolButton, so Space keeps pressing the button
        // too.
        if (!kit::clickOnEnter(this, e))
            QToolButton::keyPressEvent(e);
    }

    // The colours are read from the theme at each paint, so a theme change needs just a repaint.
    // The disabled look is tested first and so wins over hover and press.
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& theme = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.color(kit::ColorRole::primary);
        QColor glyph = theme.color(kit::ColorRole::onPrimary);
        if (!isEnabled()) {
            fill = theme.color(kit::ColorRole::onSurface);
            fill.setAlphaF(0.12);
            glyph = theme.color(kit::ColorRole::onSurface);
            glyph.setAlphaF(0.38);
        } else if (underMouse() || isDown()) {
            fill = fill.lighter(isDown() ? 120 : 110);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        if (hasFocus()) {
            p.setPen(QPen(theme.color(kit::ColorRole::onSurface), 2));
            p.setBrush(Qt::NoBrush);
            // The 2 px pen is centred on its outline, so the ellipse is inset by 1 px: its left
            // edge lies at x = 1 and the stroke covers 0 to 2. Without the inset half the ring
            // would be cut off at the widget's edge.
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        const QPixmap icon = kit::iconPixmap(QStringLiteral("send"), glyph, 20, devicePixelRatioF());
        // The icon sits 1 px right of centre: in the 40 px button it starts at x = 11 and y = 10.
        // The source rectangle is the whole pixmap in its own pixels, so a high-resolution icon is
        // scaled into the same 20 by 20 square.
        p.drawPixmap(QRectF((width() - 20) / 2.0 + 1, (height() - 20) / 2.0, 20, 20), icon, icon.rect());
    }
};

// A bar above the composer row: an icon, one line of text and a close button.
QWidget* targetBar(const QString& name, const QString& iconName, QLabel*& label, kit::IconButton*& close,
                   QWidget* parent) {
    // The bar owns everything made here through Qt parenting; label and close are handed back as
    // plain pointers that live as long as the bar.
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 4, 4, 0);
    row->setSpacing(12);
    auto* icon = new kit::IconView(iconName, 20, bar);
    icon->setColorRole(int(kit::ColorRole::primary));
    row->addWidget(icon);
    // One line cut with "…"; quoted text is plain text.
    auto* line = new kit::ClampedLabel(QString(), 1, bar);
    line->setTextFormat(Qt::PlainText);
    kit::setTextStyle(line, kit::TextStyle::bodyMedium);
    kit::setTextColor(line, kit::ColorRole::onSurfaceVariant);
    line->setObjectName(name + QStringLiteral("Text"));
    // With the width hint ignored, a long quoted text can't force the bar, and with it the window,
    // to grow. The stretch of 1 below gives the label the space the icon and button leave.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label = line;
    row->addWidget(label, 1);
    close = new kit::IconButton(QStringLiteral("close"), {}, bar);
    // _retranslate looks the button up by this derived name, for example "composerEditBarClose",
    // and uses the result without a null check, so the suffix must change in both places.
    close->setObjectName(name + QStringLiteral("Close"));
    row->addWidget(close);
    return bar;
}

} // namespace

ComposerArea::ComposerArea(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("composerArea"));
    _build();
    // The stored draft comes in before the input's changes are saved.
    _bindComposer();
    // Qt calls slots in the order they were connected. The emoji placeholder handler was connected
    // inside _build, so by the time this one saves the draft, the ids of deleted custom emoji are
    // already gone.
    connect(_input, &ComposerInput::valueChanged, this, [this] {
        _saveDraftReporting();
        // A change by the program may take the @-token away; the list goes with it.
        if (_mentionQuery && !composer::mentionTokenBefore(_input->text(), _input->textCursor().anchor())) {
            _mentionQuery.reset();
            _mentions->setMembers({});
        }
        _refresh();
    });
    connect(&_session, &ZunoSession::changed, this, [this] {
        _onDraftAccountChanged();
        _refresh();
    });
    // Passing this as the context ends the connection with the widget, so a later language change
    // can't call into a destroyed composer.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] { _retranslate(); });
    _retranslate();
    _refresh();
}

ComposerArea::~ComposerArea() = default;

// Pieces are added to the column from top to bottom, and that is their order on screen. The
// composer row goes in last; the emoji panel is later inserted at the row's index, so it finds its
// place even if pieces are added above.
void ComposerArea::_build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _mentions = new MentionList(this);
    _mentions->hide();
    connect(_mentions, &MentionList::picked, this, [this](const ChatMemberInfo& m) { applyMention(m); });
    column->addWidget(_mentions);

    kit::IconButton* closeEdit = nullptr;
    _editBar = targetBar(QStringLiteral("composerEditBar"), QStringLiteral("edit"), _editLabel, closeEdit, this);
    connect(closeEdit, &QToolButton::clicked, this, [this] { _leaveEdit(); });
    column->addWidget(_editBar);

    kit::IconButton* closeReply = nullptr;
    _replyBar = targetBar(QStringLiteral("composerReplyBar"), QStringLiteral("reply"), _replyLabel, closeReply, this);
    connect(closeReply, &QToolButton::clicked, this, [this] { _leaveReply(); });
    column->addWidget(_replyBar);

    _permissionBanner = new PermissionBanner(this);
    connect(_permissionBanner, &PermissionBanner::settingsRequested, this, [this] {
        _openPermissionSettings(); // not awaited: the banner goes when the settings are back
    });
    // _recording is still null when this is connected. The lambda captures this and reads the
    // member on the click, after _build has finished.
    connect(_permissionBanner, &PermissionBanner::closeRequested, this,
            [this] { _recording->clearMissingPermission(); });
    column->addWidget(_permissionBanner);

    _errorLabel = new QLabel(this);
    _errorLabel->setObjectName(QStringLiteral("composerError"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(16, 4, 16, 0);
    kit::setTextStyle(_errorLabel, kit::TextStyle::bodySmall);
    kit::setTextColor(_errorLabel, kit::ColorRole::error);
    // The font is copied after the text style is set, so the size becomes 12 px and the rest of
    // the font stays as it was.
    QFont small = _errorLabel->font();
    small.setPixelSize(12);
    _errorLabel->setFont(small);
    column->addWidget(_errorLabel);

    _keyboardBar = new ReplyKeyboardBar(_session, _chatId, this);
    connect(_keyboardBar, &ReplyKeyboardBar::keySent, this, &ComposerArea::sent);
    column->addWidget(_keyboardBar);

    // A channel's posts are written in the post editor, with media and scheduling.
    auto* publish = new kit::Button(kit::ButtonVariant::tonal, L::publishAPostWithMedia(), this);
    publish->setObjectName(QStringLiteral("composerPublishPost"));
    publish->setIconName(QStringLiteral("campaign"));
    publish->setMinimumSize(120, 40);
    publish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(publish, &QAbstractButton::clicked, this, [this] {
        // The routes are looked up at the click, not while building, when the composer may not yet
        // be in its window. Without routes the click does nothing.
        if (Routes* routes = Routes::of(this))
            routes->publishPost(this, _chatId);
    });
    _publishButton = publish;
    auto* publishRow = new QHBoxLayout;
    publishRow->setContentsMargins(8, 8, 8, 0);
    publishRow->addWidget(publish);
    column->addLayout(publishRow);

    _row = new QWidget(this);
    _row->setObjectName(QStringLiteral("composerRow"));
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    // _buildEmoji puts its button at index 0 of this layout and makes it a child of _row, so both
    // must exist before that call.
    _leading = new QHBoxLayout;
    _leading->setSpacing(0);
    row->addLayout(_leading);
    // The composer is passed on half built: _input and _recording are still null here, so the
    // constructor of the attachments can't use them yet.
    _attachments = new ComposerAttachments(_session, _chatId, *this);
    connect(_attachments, &ComposerAttachments::queued, this, &ComposerArea::sent);
    // Made before the attach button, so Tab reaches the two in the order they stand.
    _buildEmoji();
    auto* attach = new kit::IconButton(QStringLiteral("attach_file"), L::attach(), _row);
    attach->setObjectName(QStringLiteral("composerAttach"));
    connect(attach, &QToolButton::clicked, this, [this] {
        closeEmojiPanel(); // the sheet opens over a closed panel
        _attachments->showAttachSheet(); // not awaited: the road shows its own failure
    });
    _attachButton = attach;
    _leading->addWidget(attach, 0, Qt::AlignBottom);

    auto* pill = new kit::Surface(kit::ColorRole::surface, 26, _row);
    pill->setObjectName(QStringLiteral("composerField"));
    auto* inPill = new QHBoxLayout(pill);
    inPill->setContentsMargins(16, 10, 16, 10);
    _input = new ComposerInput(pill);
    kit::setTextStyle(_input, kit::TextStyle::bodyLarge);
    inPill->addWidget(_input);
    row->addWidget(pill, 1, Qt::AlignBottom);
    _field = pill;
    _recording = new RecordingControls(_session, _chatId, *this, _row);
    connect(_recording, &RecordingControls::changed, this, [this] { _refresh(); });
    // The field and the recording's middle part both have stretch 1. _refresh hides the field
    // while a recording occupies the row, which leaves the width to the middle part.
    row->addWidget(_recording->middle(), 1, Qt::AlignBottom);
    row->addSpacing(8);

    auto* sendButton = new SendButton(_row);
    connect(sendButton, &QToolButton::clicked, this, [this] {
        send(); // not awaited: the send shows its own failure
    });
    _sendButton = sendButton;
    row->addWidget(sendButton, 0, Qt::AlignBottom);
    // In the send button's 40 px square, so the row keeps its shape.
    auto* ringBox = new QWidget(_row);
    ringBox->setObjectName(QStringLiteral("composerSendingProgress"));
    ringBox->setFixedSize(40, 40);
    auto* ringLayout = new QHBoxLayout(ringBox);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(new kit::ProgressRing(24, 3, ringBox), 0, Qt::AlignCenter);
    _sendingRing = ringBox;
    row->addWidget(ringBox, 0, Qt::AlignBottom);
    // The send button, the progress ring and the recording's trailing part share the end of the
    // row. _refresh shows exactly one of them: the ring while sending, otherwise the trailing part
    // or the send button.
    row->addWidget(_recording->trailing(), 0, Qt::AlignBottom);
    column->addWidget(_row);

    connect(_input, &ComposerInput::submitted, this, [this] {
        send(); // not awaited, as the button's
    });
    connect(_input, &ComposerInput::editLastRequested, this, [this] { editLastOwn(); });
    connect(_input, &ComposerInput::cancelRequested, this, [this] {
        // One request leaves one target, the edit first. With an edit and a reply both open, the
        // first Escape ends the edit and keeps the reply, and the second drops the reply.
        if (_editingSeq)
            _leaveEdit();
        else if (_replyTo)
            _leaveReply();
    });
    connect(_input, &ComposerInput::formatRequested, this, &ComposerArea::applyFormat);
    connect(_input, &ComposerInput::linkRequested, this, &ComposerArea::_askForLink);
    connect(_input, &ComposerInput::userEdited, this, &ComposerArea::_onUserEdited);
    // Needs _input, and must come before the constructor connects its own valueChanged handler.
    _followEmojiIn();
}

void ComposerArea::_retranslate() {
    _input->setPlaceholderText(L::message());
    _input->setAccessibleName(L::message());
    _editLabel->setText(L::editingAMessage());
    _sendButton->setToolTip(L::send());
    _sendButton->setAccessibleName(L::send());
    _attachButton->setToolTip(L::attach());
    _attachButton->setAccessibleName(L::attach());
    _publishButton->setLabel(L::publishAPostWithMedia());
    _editBar->findChild<kit::IconButton*>(QStringLiteral("composerEditBarClose"))->setToolTip(L::cancel());
    _replyBar->findChild<kit::IconButton*>(QStringLiteral("composerReplyBarClose"))->setToolTip(L::cancel());
    // The reply line is put together in _refresh, so this call is what brings it into the new
    // language.
    _refresh();
}

void ComposerArea::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // paintEvent takes its colours from the kit theme and not from the palette, so the repaint is
    // asked for explicitly.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        update();
}

void ComposerArea::paintEvent(QPaintEvent*) {
    // A tone under the field, so the field's surface colour stands out from it
    // (in the dark theme the surface is the darker one).
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    p.fillRect(rect(), theme.color(theme.isDark() ? kit::ColorRole::surfaceContainerHigh
                                                  : kit::ColorRole::surfaceContainer));
    p.fillRect(QRect(0, 0, width(), 1), theme.divider);
}

bool ComposerArea::_readOnlyChannel() const {
    // Chats of other types never count as read-only here; in a channel the right to publish
    // decides.
    return _session.chatTypeOf(_chatId) == v1::CHAT_TYPE_CHANNEL && !_session.canPublishIn(_chatId);
}

// The one place that turns the state into what is shown and enabled. Code that changes
// _editingSeq, _replyTo, _errorText, _sending or _mentionQuery calls it afterwards. It doesn't
// touch the input's text, so it can run from the valueChanged handler without setting it off
// again.
void ComposerArea::_refresh() {
    const bool readOnly = _readOnlyChannel();
    _row->setVisible(!readOnly);
    _keyboardBar->setAllowed(!readOnly);
    _editBar->setVisible(_editingSeq.has_value() && !readOnly);
    _replyBar->setVisible(_replyTo.has_value() && !readOnly);
    if (_replyTo) {
        // simplified() folds line breaks and runs of spaces, so "one\n  two" shows as "one two" on
        // the single line. The tooltip carries the line in full when the label cuts it.
        const QString line = L::replyToReplyPreview(_replyPreview.value_or(QString()).simplified());
        _replyLabel->setText(line);
        _replyLabel->setToolTip(line);
    }
    _permissionBanner->setPermission(_recording->missingPermission());
    _errorLabel->setText(_errorText);
    _errorLabel->setVisible(!_errorText.isEmpty());
    // Spaces and line breaks alone don't count as text, so the send button stays off for them. A
    // custom emoji does count: its placeholder U+FFFC is not whitespace and survives trimmed().
    const bool hasText = !_input->text().trimmed().isEmpty();
    const bool recordingRow = _recording->occupiesRow();
    const bool recordInstead = _recording->replacesSend(hasText, _editingSeq.has_value());
    _field->setVisible(!recordingRow);
    _recording->trailing()->setVisible(recordInstead && !_sending);
    _sendButton->setEnabled(hasText);
    _sendButton->setVisible(!_sending && !recordInstead);
    _sendingRing->setVisible(_sending);
    _attachButton->setEnabled(!_sending && !_recording->locksComposer());
    _publishButton->setVisible(_session.chatTypeOf(_chatId) == v1::CHAT_TYPE_CHANNEL && !readOnly);
    // Follows the attach button, so it must come after the line that enables that one: posting is
    // off during a send and while a recording locks the composer.
    _publishButton->setEnabled(_attachButton->isEnabled());
    // On just while there is an edit or a reply that cancelRequested could leave.
    _input->setEscapeHandled(_editingSeq.has_value() || _replyTo.has_value());
    // An open @-token that matches no member keeps the query but shows no empty list.
    const bool mentionsShown = _mentionQuery && _mentions->count() > 0 && !readOnly;
    _mentions->setVisible(mentionsShown);
    // Comes after _row's visibility is set, because the emoji panel's own visibility is worked out
    // from it.
    _refreshEmoji();
}

void ComposerArea::showError(const QString& text) {
    _errorText = text;
    _refresh();
}

QCoro::Task<> ComposerArea::_openPermissionSettings() {
    // The composer may be destroyed while the settings are open. After the co_await no member may
    // be touched until this pointer has been checked.
    const QPointer<ComposerArea> self(this);
    // Where the platform offers no such function the step is skipped and the banner just goes.
    if (const auto& open = NotifyPlatform::I().openSystemSettings) {
        try {
            auto opening = open(QStringLiteral("app"));
            co_await std::move(opening);
        } catch (const std::exception& e) {
            // A failure is logged and not shown; the banner is cleared below in this case too.
            qCWarning(lcScreens) << "composer: the app settings did not open:" << e.what();
        }
    }
    if (self)
        _recording->clearMissingPermission();
}

void ComposerArea::setSending(bool sending) {
    _sending = sending;
    _refresh();
}

void ComposerArea::focusInput() { _input->setFocus(Qt::OtherFocusReason); }

// ---- reply and edit targets ----

void ComposerArea::startReply(qint64 seq) {
    // The reply starts even when the message is not in the cache. The preview then falls back to
    // the media label, as it does for a message without text. What is already typed stays.
    _replyTo = seq;
    const v1::Message* message = _session.cachedMessage(_chatId, seq);
    const QString text = message ? QString::fromStdString(message->text()) : QString();
    _replyPreview = text.isEmpty() ? L::media() : text;
    // The input's text has not changed, so no valueChanged will store the new target; it is saved
    // by hand.
    _saveDraftReporting();
    _refresh();
    focusInput();
}

void ComposerArea::startEdit(qint64 seq) {
    // Looked up before anything changes, so an unknown message leaves the composer as it was. A
    // reply target is not cleared by an edit.
    const v1::Message* message = _session.cachedMessage(_chatId, seq);
    if (!message)
        return;
    _editingSeq = seq;
    // The ids belong to the text about to be replaced. The empty list also matters for the
    // placeholder handler, which is silenced below and keeps the old text as its last known one:
    // on the next change it takes over the new text and returns early, instead of comparing two
    // unrelated texts.
    _emojiFileIds.clear();
    formatted_text::Entities kept;
    for (const auto& e : message->entities())
        if (e.type() != "mention" && e.type() != "bot_command")
            kept.push_back(e);
    {
        // One draft for the whole switch, not one per step.
        const QSignalBlocker quiet(_input);
        _input->setValue(QString::fromStdString(message->text()), std::move(kept));
    }
    // With the signals blocked, the valueChanged handler did not run, so its work is done here:
    // the stale mention query is dropped, the draft saved once with the new target, and the view
    // refreshed.
    _mentionQuery.reset();
    _saveDraftReporting();
    _refreshMentions();
    _refresh();
    focusInput();
}

bool ComposerArea::editLastOwn() {
    const auto& rows = _session.messagesOf(_chatId);
    // Walks from the last row backwards. With own text 5, own deleted 6 and someone else's 7, it
    // passes over 7 and 6 and edits 5. Rows without a sequence number are passed over too, as
    // startEdit needs one.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (!it->mine || !it->seq || it->deleted || it->kind != v1::MESSAGE_KIND_TEXT)
            continue;
        startEdit(*it->seq);
        // startEdit gives up without a sign when the message is not cached; comparing the target
        // tells whether it took. No older message is tried in that case.
        return _editingSeq == it->seq;
    }
    return false;
}

void ComposerArea::_leaveEdit() {
    // The target goes before the draft is saved, so the draft no longer refers to the edit.
    _editingSeq.reset();
    _emojiFileIds.clear();
    {
        const QSignalBlocker quiet(_input);
        // The edited text is thrown away and the input left empty; a text typed before the edit is
        // not brought back here. A reply target stays.
        _input->setValue({}, {});
    }
    _mentionQuery.reset();
    _saveDraftReporting();
    _refreshMentions();
    _refresh();
}

void ComposerArea::_leaveReply() {
    // Drops the target and its preview together and leaves the typed text alone, so the draft has
    // to be saved explicitly.
    _replyTo.reset();
    _replyPreview.reset();
    _saveDraftReporting();
    _refresh();
}

} // namespace zuno

/*
 * Draws the strip for a chat's pinned message and works out its one line of text. Session signals
 * that carry a chat id only mark the strip stale; the session's closing `changed` then runs
 * refresh, which reads the pinned seq again and builds the line through pinnedDescription and
 * pinnedIndex. A click or a key goes through _open, which emits the seq stored by the last
 * refresh.
 */
#include "screens/conversation/chat_banners.h"

#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "session/chat_entry.h"
#include "session/session.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace zuno {

using kit::ColorRole;

namespace chat_banners {

// Scans from the front; an entry that has no seq yet never matches. The index holds only until the
// session's list changes, so use it at once.
std::optional<int> pinnedIndex(const ZunoSession& session, qint64 chatId, qint64 pinnedSeq) {
    const auto& entries = session.messagesOf(chatId);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].seq == pinnedSeq)
            return int(i);
    return std::nullopt;
}

QString pinnedDescription(const ZunoSession& session, qint64 chatId, qint64 pinnedSeq) {
    const auto index = pinnedIndex(session, chatId, pinnedSeq);
    if (!index)
        return L::messagePinnedSeq(pinnedSeq);
    const QString& text = session.messagesOf(chatId)[size_t(*index)].text;
    return text.isEmpty() ? L::media() : text;
}

} // namespace chat_banners

PinnedBanner::PinnedBanner(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("pinnedBanner"));
    // Tab reaches the strip but a click does not focus it, so the focus frame in paintEvent
    // appears for keyboard users only.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    _icon = new kit::IconView(QStringLiteral("push_pin"), 16, this);
    _icon->setColorRole(int(ColorRole::primary));
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    _heading = kit::makeLabel(QString(), kit::TextStyle::labelSmall, ColorRole::primary, this);
    _heading->setObjectName(QStringLiteral("pinnedBannerHeading"));
    column->addWidget(_heading);
    _text = new kit::ClampedLabel(QString(), 1, this);
    _text->setObjectName(QStringLiteral("pinnedBannerText"));
    kit::setTextStyle(_text, kit::TextStyle::bodySmall);
    kit::setTextColor(_text, ColorRole::onSurface);
    column->addWidget(_text);
    row->addLayout(column, 1);

    // What the strip shows lives in its chat: which message is pinned (a change of
    // the chat) and that message's text. Noted as a batch names the chat, shown at its end.
    const auto note = [this](qint64 chatId) { _stale = _stale || chatId == _chatId; };
    connect(&session, &ZunoSession::chatAdded, this, note);
    connect(&session, &ZunoSession::chatChanged, this, note);
    connect(&session, &ZunoSession::chatRemoved, this, note);
    connect(&session, &ZunoSession::messagesAdded, this, note);
    connect(&session, &ZunoSession::messagesChanged, this, note);
    connect(&session, &ZunoSession::messagesRemoved, this, note);
    // The flag is cleared as it is read: a batch that names this chat ten times costs one refresh,
    // and one that names only other chats costs none.
    connect(&session, &ZunoSession::changed, this, [this] {
        if (std::exchange(_stale, false))
            refresh();
    });
    // Neither a reset nor a language change goes through the stale flag, so both refresh directly.
    connect(&session, &ZunoSession::modelReset, this, &PinnedBanner::refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &PinnedBanner::refresh);
    refresh();
}

// refresh leaves the old text in the label when nothing is pinned, so _seq decides here, not the
// label.
QString PinnedBanner::description() const { return _seq ? _text->text() : QString(); }

void PinnedBanner::refresh() {
    _seq = _session.pinnedOf(_chatId);
    setVisible(_seq.has_value());
    if (!_seq)
        return;
    _heading->setText(L::pinnedMessage());
    // One line of the message: its line breaks would only be cut off.
    QString line = chat_banners::pinnedDescription(_session, _chatId, *_seq);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    _text->setText(line);
}

void PinnedBanner::_open() {
    if (_seq)
        Q_EMIT openRequested(*_seq);
}

// A press dragged off the strip and released outside it opens nothing.
void PinnedBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _open();
}

void PinnedBanner::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        _open();
        return;
    }
    // Other keys go to the base class, which lets the parent widget have them.
    QWidget::keyPressEvent(event);
}

void PinnedBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kit::theme().color(ColorRole::surfaceContainerLow));
    if (hasFocus()) {
        QPen pen(kit::theme().color(ColorRole::primary), 2);
        p.setPen(pen);
        // Inset because the 2-wide pen straddles its line and would be cut at the widget's edge:
        // in a 100 by 40 strip the outline runs from (1, 1) to (98, 38).
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    p.setPen(kit::theme().divider);
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace zuno

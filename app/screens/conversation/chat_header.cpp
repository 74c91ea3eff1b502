/*
 * Lays out the bar as a fixed leading box with the back button and avatar, a tappable title area
 * that takes the free width, and a row for actions. The page pushes the title, status and avatar
 * in through the setters; the session is only handed on to the avatar. A click on back leaves as
 * backRequested, while one on the title area runs the function given to setOnInfo.
 */
#include "screens/conversation/chat_header.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/plain_tool_tip.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "l10n/texts_accessibility.h"
#include "ui/avatars/avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;

ChatHeader::ChatHeader(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("chatHeader"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);

    auto* leading = new QWidget(this);
    leading->setFixedWidth(leadingWidth);
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(4, 0, 0, 0);
    leadingRow->setSpacing(4);
    _back = new kit::IconButton(QStringLiteral("arrow_back"), QString(), leading);
    _back->setObjectName(QStringLiteral("chatBack"));
    _back->setColorRole(int(ColorRole::onSurface));
    _back->setAccessibleName(L::a11yBack());
    // The button shows only an icon, so this name is what a screen reader has; it is set again
    // when the language changes.
    connect(&localeNotifier(), &LocaleNotifier::changed, _back, [back = _back] { back->setAccessibleName(L::a11yBack()); });
    connect(_back, &QToolButton::clicked, this, &ChatHeader::backRequested);
    leadingRow->addWidget(_back);
    _avatar = new ZunoAvatar({.name = QString(), .radius = avatarRadius, .session = &session}, leading);
    _avatar->setObjectName(QStringLiteral("chatAvatar"));
    leadingRow->addWidget(_avatar, 0, Qt::AlignVCenter);
    leadingRow->addStretch(1);
    row->addWidget(leading);

    auto* area = new kit::TapRow(this);
    area->setObjectName(QStringLiteral("chatTitleArea"));
    _titleArea = area;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(0);
    // With the stretch at the end of the column, this centres whatever is shown: the title alone
    // or the title over its status.
    column->addStretch(1);
    _title = new kit::ClampedLabel(QString(), 1, area);
    _title->setObjectName(QStringLiteral("chatTitle"));
    kit::setTextStyle(_title, kit::TextStyle::titleMedium);
    kit::setTextColor(_title, ColorRole::onSurface);
    // Ignored width keeps a long title from demanding room and pushing out the actions; the status
    // line has the same policy.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_title);
    _status = new kit::ClampedLabel(QString(), 1, area);
    kit::setTextStyle(_status, kit::TextStyle::bodySmall);
    kit::setTextColor(_status, ColorRole::onSurfaceVariant);
    _status->setObjectName(QStringLiteral("chatStatus"));
    _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _status->hide();
    column->addWidget(_status);
    column->addStretch(1);
    row->addWidget(area, 1);

    _actions = new QHBoxLayout;
    _actions->setSpacing(0);
    row->addLayout(_actions);
}

// The full title is kept apart from the label, which may show it cut to one line; the tooltip
// gives the whole text.
void ChatHeader::setTitle(const QString& title) {
    if (title == _fullTitle)
        return;
    _fullTitle = title;
    _title->setText(title);
    _title->setToolTip(kit::plainToolTip(title));
}

// isHidden reports that the line itself was hidden. isVisible would also be false while the header
// is not on screen, and the status would then read as empty.
QString ChatHeader::status() const { return _status->isHidden() ? QString() : _status->text(); }

void ChatHeader::setStatus(const QString& status) {
    _status->setText(status);
    _status->setVisible(!status.isEmpty());
}

void ChatHeader::setAvatar(const QString& name, std::optional<QString> fileId, std::optional<QString> icon) {
    _avatar->setOptions({.name = name,
                         .radius = avatarRadius,
                         .session = &_session,
                         .avatarFileId = std::move(fileId),
                         .icon = std::move(icon)});
}

void ChatHeader::setOnInfo(std::function<void()> onInfo) {
    // The cast holds because the constructor stores a kit::TapRow in _titleArea; it must stay one.
    auto* area = static_cast<kit::TapRow*>(_titleArea);
    area->setOnTap(std::move(onInfo));
    // Asked after the new handler is set, so the cursor matches it and not the earlier one.
    area->setCursor(area->tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChatHeader::addAction(QWidget* action) {
    // From here the header owns the action and deletes it with itself.
    action->setParent(this);
    _actions->addWidget(action);
}

void ChatHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kit::theme().color(ColorRole::surface));
    p.setPen(kit::theme().divider);
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace zuno

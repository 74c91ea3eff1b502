/*
 * Builds a list row for one community from an avatar, a two-line text column and a trailing
 * widget, laid out side by side. The constructor does all the layout once from the chat it is
 * given and keeps only the chat's id and pointers to the child widgets, so later changes to the
 * chat don't reach the row. The static helpers turn the chat into the texts shown.
 */
#include "ui/community_row.h"

#include "ui/avatars/avatar.h"
#include "ui/list_kit.h"

#include "kit/clamped_label.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_session.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;
using kit::theme;

namespace {
constexpr qreal kAvatarRadius = 26;
} // namespace

QString CommunityRow::nameOf(const v1::Chat& chat) {
    const QString title = QString::fromStdString(chat.title());
    return title.isEmpty() ? QLatin1Char('@') + QString::fromStdString(chat.username()) : title;
}

QString CommunityRow::detailOf(const v1::Chat& chat) {
    QStringList parts;
    // A community without an address has no "@" part rather than a lone "@".
    if (!chat.username().empty())
        parts << QLatin1Char('@') + QString::fromStdString(chat.username());
    // Every type other than a group is counted in subscribers. With user name "club" and join
    // requests on, the line has three parts; without a user name it starts with the count.
    parts << (isGroup(chat) ? L::membersCount(chat.member_count()) : L::subscribersCount(chat.member_count()));
    if (chat.join_requests_required())
        parts << L::srchByRequests();
    return parts.join(QStringLiteral(" · "));
}

CommunityRow::CommunityRow(const v1::Chat& chat, ZunoSession& session, Options options, QWidget* parent)
    : TapRow(parent), _chatId(chat.id()) {
    setObjectName(QStringLiteral("communityRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only onTap is moved out here; query and trailing are still read from options further down.
    setOnTap(std::move(options.onTap));
    setFocusPolicy(Qt::StrongFocus); // a row to read even without an action
    const QString name = nameOf(chat);
    setAccessibleName(name);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 14, 10);
    row->setSpacing(0);

    // An unset protobuf string reads as empty, so empty becomes nullopt below instead of being
    // passed on as a file id.
    const QString fileId = QString::fromStdString(chat.avatar_file_id());
    _avatar = new ZunoAvatar({.name = name,
                              .radius = kAvatarRadius,
                              .session = &session,
                              .avatarFileId = fileId.isEmpty() ? std::nullopt : std::optional<QString>(fileId),
                              .icon = isGroup(chat) ? QStringLiteral("people_outline") : QStringLiteral("campaign")},
                             this);
    _avatar->setObjectName(QStringLiteral("communityRowAvatar"));
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(3);
    _name = new HighlightLabel(this);
    _name->setObjectName(QStringLiteral("communityRowName"));
    QFont nameFont = theme().font(TextStyle::bodyLarge);
    nameFont.setWeight(QFont::DemiBold);
    _name->setFont(nameFont);
    kit::setTextColor(_name, ColorRole::onSurface);
    _name->setText(name, options.query);
    text->addWidget(_name);
    _detail = new kit::ClampedLabel(detailOf(chat), 1, this);
    _detail->setObjectName(QStringLiteral("communityRowDetail"));
    kit::setTextStyle(_detail, TextStyle::bodyMedium);
    kit::setTextColor(_detail, ColorRole::onSurfaceVariant);
    text->addWidget(_detail);
    row->addLayout(text, 1);
    row->addSpacing(8);

    // The caller's widget becomes a child of the row, which then deletes it with itself. It keeps
    // its own mouse events, while the chevron lets clicks through to the row.
    if (options.trailing) {
        _trailing = options.trailing;
        _trailing->setParent(this);
    } else {
        auto* chevron = new kit::IconView(QStringLiteral("chevron_right"), 24, this);
        chevron->setObjectName(QStringLiteral("communityRowChevron"));
        chevron->setColorRole(int(ColorRole::outline));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        _trailing = chevron;
    }
    row->addWidget(_trailing, 0, Qt::AlignVCenter);

    // The avatar and both labels cover most of the row, so the mouse has to pass through them for
    // a press there to reach the row as its target.
    for (QWidget* w : {static_cast<QWidget*>(_avatar), static_cast<QWidget*>(_name), static_cast<QWidget*>(_detail)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace zuno

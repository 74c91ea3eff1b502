/*
 * Builds the widgets and the confirmation question that the channel settings sections are put
 * together from. The builders return new widgets without a parent, so the caller must put each one
 * into a layout or under a parent that will own it. A row adopts its leading and trailing widgets
 * through its own layout, and a section stacks finished rows in a card below a heading. The
 * question is the one coroutine here: it suspends until its dialog has an answer.
 */
#include "screens/channel/channel_settings_parts.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/result_as.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "ui/avatars/avatar.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zuno::channelparts {

using kit::ColorRole;
using kit::TextStyle;

// The strings come by value, so they stay valid in the coroutine frame while the dialog is open.
// objectName is copied into the spec, not moved, because the button names are built from it
// afterwards: "leave" gives "leaveCancel" and "leaveConfirm".
QCoro::Task<bool> ask(QWidget* context, QString title, std::optional<QString> text, QString confirm,
                      bool destructive, QString objectName, QWidget* body, QString cancel) {
    kit::DialogSpec spec{.title = std::move(title), .content = std::move(text), .body = body, .objectName = objectName};
    spec.actions.push_back({.label = cancel.isEmpty() ? L::cancel() : cancel, .objectName = objectName + QStringLiteral("Cancel"), .value = false});
    spec.actions.push_back({.label = std::move(confirm),
                            .objectName = objectName + QStringLiteral("Confirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true,
                            .destructive = destructive});
    auto asking = kit::openDialog(context, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // An answer that holds no bool counts as a no, so only the confirm button's value lets the
    // caller go on.
    co_return kit::resultAs<bool>(answer).value_or(false);
}

namespace {
// The Minimum vertical policy makes the size hint the lowest height, so a layout may stretch a row
// but not squeeze its lines of text.
class SectionRow : public kit::TapRow {
public:
    SectionRow() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); }
};
} // namespace

QWidget* row(QWidget* leading, const QString& title, int titleLines, const QString& subtitle, int subtitleLines,
             const QList<QWidget*>& trailing, std::function<void()> onTap) {
    auto* tile = new SectionRow;
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(14);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* head = new kit::ClampedLabel(title, titleLines);
    head->setObjectName(QStringLiteral("rowTitle"));
    // Titles and subtitles are shown as plain text, so markup characters in a name appear as
    // typed.
    head->setTextFormat(Qt::PlainText);
    kit::setTextStyle(head, TextStyle::bodyLarge);
    kit::setTextColor(head, ColorRole::onSurface);
    texts->addWidget(head);
    if (!subtitle.isEmpty()) {
        auto* sub = new kit::ClampedLabel(subtitle, subtitleLines);
        sub->setObjectName(QStringLiteral("rowSubtitle"));
        sub->setTextFormat(Qt::PlainText);
        kit::setTextStyle(sub, TextStyle::bodyMedium);
        kit::setTextColor(sub, ColorRole::onSurfaceVariant);
        texts->addWidget(sub);
    }
    // The texts take all the spare width, which pushes the trailing widgets to the right edge.
    layout->addLayout(texts, 1);
    // Unlike leading, these are added without a null test; an absent control must be left out of
    // the list.
    for (QWidget* w : trailing)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    if (onTap)
        tile->setOnTap(std::move(onTap));
    return tile;
}

// An empty fileId is passed on as no file id at all, not as an id that is an empty string.
QWidget* personAvatar(ZunoSession& session, const QString& name, const QString& fileId, qreal radius) {
    return new ZunoAvatar({.name = name,
                           .radius = radius,
                           .session = &session,
                           .avatarFileId = fileId.isEmpty() ? std::nullopt : std::optional<QString>(fileId)});
}

kit::IconButton* iconButton(const QString& icon, const QString& tooltip, const QString& objectName,
                            std::function<void()> onClick) {
    auto* button = new kit::IconButton(icon, tooltip);
    button->setObjectName(objectName);
    // The button is also the context object, so the connection ends with the button. Whatever
    // onClick captures must live at least as long.
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(onClick));
    return button;
}

QWidget* section(const QString& label, const QList<QWidget*>& rows, QWidget* trailing, const QString& objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsSectionLabel(label, trailing));
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (QWidget* r : settingsRows(rows))
        list->addWidget(r);
    column->addWidget(new SettingsCard(body));
    return box;
}

} // namespace zuno::channelparts

/*
 * Runs the three flows that change a group from its settings page: editing the profile, replacing
 * the avatar and adding members. Each first waits for a sheet or picker without holding the busy
 * flag, and gives up if nothing was chosen or the page has gone meanwhile. The first two then send
 * their change through _wrap(), so a failure is reported there and the success message is never
 * reached. Adding people bypasses _wrap(), because the picker sends those requests itself, and
 * only the member list is fetched again afterwards.
 */
#include "screens/account/avatar_upload.h"
#include "screens/group/group_admin_labels.h"
#include "screens/group/group_settings_screen.h"

#include "core/errors.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "session/direct_requests.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/people/person_picker.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// The editor's values, kept as they are typed: the sheet drops its widgets when it closes.
struct ProfileValues {
    QString title;
    QString description;
    QString address;
    bool byRequest = false;
};

// Fills the sheet from values and writes each edit straight back, so the caller can read the
// result after the widgets are gone. Every handler holds its own shared pointer, and each
// connection has its field as context and ends with it. The texts and the switch are set before
// their signals are connected, so filling them in writes nothing back.
QWidget* profileEditor(std::shared_ptr<ProfileValues> values) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("groupProfileEditor"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(12);
    auto* heading = new QLabel(L::groupProfile());
    heading->setTextFormat(Qt::PlainText);
    kit::setTextStyle(heading, TextStyle::titleMedium);
    kit::setTextColor(heading, ColorRole::onSurface);
    column->addWidget(heading);

    auto* title = new kit::TextField;
    title->setObjectName(QStringLiteral("groupProfileTitle"));
    title->setLabel(L::title());
    title->setText(values->title);
    title->setCounter(128);
    QObject::connect(title->editor(), &QLineEdit::textChanged, title, [values](const QString& t) { values->title = t; });
    column->addWidget(title);

    auto* description = new kit::MultiLineField(1, 3);
    description->setObjectName(QStringLiteral("groupProfileDescription"));
    description->setLabel(L::wzDesc());
    description->setText(values->description);
    description->setMaxLength(512);
    QObject::connect(description, &kit::MultiLineField::textChanged, description,
                     [values](const QString& t) { values->description = t; });
    column->addWidget(description);

    auto* address = new kit::TextField;
    address->setObjectName(QStringLiteral("groupProfileAddress"));
    address->setLabel(L::publicAddressUsername());
    address->setHelperText(L::emptyPrivateGroupTheAddressAppears(), 2);
    address->setPrefixIcon(QStringLiteral("alternate_email"));
    address->setText(values->address);
    address->setCounter(32);
    QObject::connect(address->editor(), &QLineEdit::textChanged, address,
                     [values](const QString& t) { values->address = t; });
    column->addWidget(address);

    auto* toggle = new kit::Switch;
    toggle->setObjectName(QStringLiteral("groupProfileJoinByRequest"));
    toggle->setChecked(values->byRequest);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [values](bool on) { values->byRequest = on; });
    // A tap anywhere on the row flips the switch through toggle(), which emits toggled. Both ways
    // of switching thus reach values->byRequest through the same handler.
    auto* row = new SettingsItem(QStringLiteral("how_to_reg"), L::joinByRequest(),
                                 {.subtitle = L::newMembersOnlyAfterAnAdmin(), .onTap = [toggle] { toggle->toggle(); },
                                  .trailing = toggle});
    row->setObjectName(QStringLiteral("groupProfileJoinByRequestRow"));
    column->addWidget(row);

    auto* save = new kit::Button(kit::ButtonVariant::filled, L::save());
    save->setObjectName(QStringLiteral("groupProfileSave"));
    // Closing with true is what tells _editProfile() to save. It tests only whether a result
    // exists, so closing the sheet with any value at all, even false, would count as saving.
    QObject::connect(save, &QPushButton::clicked, save, [save] { kit::closeModal(save, true); });
    column->addWidget(save);
    return body;
}

} // namespace

// Opens the editor on the values the session currently holds for the chat and sends the edited
// ones. If the session does not know the chat, the fields start empty and the switch off.
QCoro::Task<> GroupSettingsScreen::_editProfile() {
    const auto alive = _life.watch();
    auto values = std::make_shared<ProfileValues>();
    if (const v1::Chat* chat = _session.chatOf(_chatId)) {
        values->title = QString::fromStdString(chat->title());
        values->description = QString::fromStdString(chat->description());
        values->address = QString::fromStdString(chat->username());
        values->byRequest = chat->join_requests_required();
    }
    auto asking = showAppBottomSheet<bool>(this, [values] { return profileEditor(values); },
                                           {.isScrollControlled = true,
                                            .objectName = QStringLiteral("groupProfileEditorModal")});
    const std::optional<bool> saved = co_await std::move(asking);
    if (!saved || !alive)
        co_return;
    // All four go every time, changed or not.
    GroupChanges changes;
    // Outer whitespace is dropped only here, not while typing: "  Book club " stays as typed in
    // the field and goes out as "Book club". The address takes its own route through
    // groupAddressToSend().
    changes.title = values->title.trimmed();
    changes.description = values->description.trimmed();
    changes.username = groupAddressToSend(values->address);
    changes.joinRequestsRequired = values->byRequest;
    // The action owns a copy of changes, so it no longer depends on the editor's values. The
    // message is shown only if updateGroup() did not throw.
    auto work = _wrap([this, changes, alive]() -> QCoro::Task<> {
        auto saving = _session.updateGroup(_chatId, changes);
        co_await std::move(saving);
        if (alive)
            snack(L::groupProfileSaved());
    });
    co_await std::move(work);
}

// Picking happens outside the guard, so the page does not count as busy while the viewer chooses
// an image. Ending without one sends nothing.
QCoro::Task<> GroupSettingsScreen::_changeAvatar() {
    const auto alive = _life.watch();
    auto picking = pickAvatar();
    const std::optional<QByteArray> picked = co_await std::move(picking);
    if (!alive || !picked)
        co_return;
    const QByteArray bytes = *picked;
    auto work = _wrap([this, bytes, alive]() -> QCoro::Task<> {
        auto setting = setChatAvatar(_session, _chatId, bytes);
        co_await std::move(setting);
        if (alive)
            snack(L::avatarUpdated());
    });
    co_await std::move(work);
}

QCoro::Task<> GroupSettingsScreen::_openAddMembers() {
    const auto alive = _life.watch();
    // The picker's callback gets the id as a copy and the session as an argument. It never touches
    // this page, so it keeps working if the page is destroyed while the picker is open.
    const qint64 chatId = _chatId;
    auto picking = pickPeopleToAdd(
        [chatId](ZunoSession& session, QString username) {
            return directRequests(session).addMember(chatId, std::move(username));
        },
        L::addMembers());
    const QStringList added = co_await std::move(picking);
    // With nobody added the list on screen is still right, so no request is made.
    if (added.isEmpty() || !alive)
        co_return;
    std::optional<std::vector<ChatMemberInfo>> list;
    try {
        auto loading = _session.loadMembers(_chatId, true);
        list = co_await std::move(loading);
    } catch (...) {
        co_return; // the next reload shows them
    }
    // The page may also have gone during the second wait, so it is tested again before the new
    // list is put in. Until then the old list stays on screen.
    if (list && alive) {
        replaceMembers(std::move(*list));
        refresh();
    }
}

} // namespace zuno

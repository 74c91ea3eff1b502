/*
 * Builds the about page from settings rows and runs its two actions. Taps on the version row are
 * counted until they open the developer's dialog, whose body stores or clears the server address
 * itself. The update row starts checkForUpdates, which fetches a manifest, compares it with the
 * running version, resolves a target and ends in a snack bar or the update dialog. Meanwhile
 * _setChecking keeps the flag, the spinner and the row's tap handler in step. The page may be gone
 * after a wait for the update service, so the life token is tested before members are touched
 * again.
 */
#include "screens/settings/about_page.h"

#include "core/version.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "screens/settings/settings_rows.h"
#include "session/self_update/update_service.h"
#include "store/dev_server.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"
#include "ui/self_update/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QSysInfo>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// The app's name beside its mark.
QWidget* nameCard() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("aboutNameCard"));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* mark = new kit::Surface(ColorRole::primaryContainer, 14);
    mark->setFixedSize(56, 56);
    auto* markLayout = new QVBoxLayout(mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new kit::IconView(QStringLiteral("chat_bubble"), 30);
    glyph->setColorRole(int(ColorRole::onPrimaryContainer));
    markLayout->addWidget(glyph, 0, Qt::AlignCenter);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::makeLabel(QStringLiteral("Zuno"), TextStyle::titleLarge, ColorRole::onSurface);
    name->setProperty("kitText", QVariant()); // its own weight, not the style's
    QFont f = kit::theme().font(TextStyle::titleLarge);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    texts->addWidget(name);
    auto* tagline = kit::makeLabel(L::aboutTagline(), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    texts->addWidget(tagline);
    row->addLayout(texts, 1);
    return new SettingsCard(body);
}

// Windows is shown by its bare name; other systems give their own display name, which can include
// a release.
QString platformName() {
    if (QSysInfo::productType() == u"windows")
        return QStringLiteral("Windows");
    return QSysInfo::prettyProductName();
}

// The field with the stored override, Reset and Save. Save keeps the dialog open
// with the reason under the field while the text cannot be an override.
QWidget* serverDialogBody(const QString& current) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("devServerBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* field = new kit::TextField;
    field->setObjectName(QStringLiteral("devServerField"));
    field->setLabel(QStringLiteral("wss://…"));
    field->setHelperText(L::emptyTheAddressFromTheBuild(), 2);
    field->setText(current);
    field->editor()->setObjectName(QStringLiteral("devServerEditor"));
    field->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(field);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* reset = new kit::Button(kit::ButtonVariant::text, L::reset());
    reset->setObjectName(QStringLiteral("devServerReset"));
    auto* save = new kit::Button(kit::ButtonVariant::filled, L::save());
    save->setObjectName(QStringLiteral("devServerSave"));
    for (auto* b : {reset, save}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);

    // Reset stores "no override" whatever the field holds, so the typed text is not judged here.
    QObject::connect(reset, &QPushButton::clicked, body, [body] {
        DevServerOverride::save(std::nullopt);
        kit::closeModal(body);
    });
    // Shared by the Save button and the field's own submit, so both pass the same check. Nothing
    // is stored until refusal() comes back empty, and the dialog closes after the store, which
    // means a closed dialog has no error left to show.
    const auto trySave = [body, field] {
        if (const auto refusal = DevServerOverride::refusal(field->text())) {
            field->setErrorText(*refusal);
            return;
        }
        DevServerOverride::save(field->text());
        kit::closeModal(body);
    };
    QObject::connect(save, &QPushButton::clicked, body, trySave);
    QObject::connect(field, &kit::TextField::submitted, body, trySave);
    // A new text is judged again on the next Save.
    QObject::connect(field, &kit::TextField::textChanged, body, [field] { field->setErrorText(std::nullopt); });
    // The body has no parent yet at this point. The queued call runs from the event loop, after
    // the caller has handed the body to the dialog, and the QPointer covers an editor that is gone
    // by then.
    QPointer<QWidget> editor(field->editor());
    QMetaObject::invokeMethod(
        body,
        [editor] {
            if (editor)
                editor->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return body;
}

} // namespace

AboutPage::AboutPage(ZunoSession&, QWidget* parent) : kit::Page(L::aboutTitle(), parent) {
    setObjectName(QStringLiteral("aboutPage"));

    auto* version = new SettingsItem(QStringLiteral("info_outline"), L::aboutVersion(),
                                     {.subtitle = QString::fromLatin1(core::kClientVersion),
                                      .onTap = [this] { tapVersion(); }});
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* platform = new SettingsItem(QStringLiteral("devices"), L::aboutPlatform(),
                                      {.subtitle = platformName(), .trailing = new QWidget});
    platform->setObjectName(QStringLiteral("aboutPlatform"));

    // Page 0 is the chevron and page 1 the spinner; _setChecking picks them by index, so the order
    // of the two addWidget calls matters.
    _checkTrailing = new QStackedWidget;
    // Mouse events pass through the stack and its children to the row beneath, so a tap on the
    // chevron counts as a tap on the row.
    _checkTrailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* chevron = new kit::IconView(QStringLiteral("chevron_right"), 24);
    _checkTrailing->addWidget(chevron);
    auto* spinner = new kit::ProgressRing(18, 2);
    spinner->setObjectName(QStringLiteral("aboutUpdateSpinner"));
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _checkTrailing->addWidget(spinnerBox);
    _checkTrailing->setFixedSize(24, 24);
    _checkRow = new SettingsItem(QStringLiteral("system_update"), L::updateCheck(),
                                 {.subtitle = L::updateCheckSub(), .trailing = _checkTrailing});
    _checkRow->setObjectName(QStringLiteral("aboutUpdateCheck"));
    // The row was made without a tap handler and gets it here. The call has to follow the creation
    // of both _checkTrailing and _checkRow, since it uses the two.
    _setChecking(false);

    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("aboutList"));
    list->addChild(nameCard());
    auto* build = new SettingsGroup(L::aboutBuild(), {version, platform, _checkRow});
    build->setObjectName(QStringLiteral("aboutBuild"));
    list->addChild(build);
    list->addChild(new SettingsSectionLabel(L::aboutHelp()));
    auto* help = new SettingsNote(L::aboutSub(), QMargins(16, 12, 16, 12));
    help->setObjectName(QStringLiteral("aboutHelp"));
    list->addChild(new SettingsCard(help));
    setBody(list);
}

AboutPage::~AboutPage() = default;

// Taps one to six just raise the counter. The seventh sets it back to 0 and opens the dialog, so
// opening it again takes seven more. No time limit applies: slow taps add up as long as the page
// lives.
void AboutPage::tapVersion() {
    if (++_taps < tapsToDeveloperDialog)
        return;
    _taps = 0;
    _showServerDialog(); // not awaited: the dialog stores what it is given by itself
}

// The field starts empty when no override is stored. The dialog's answer is dropped, because the
// buttons in the body have already saved or cleared the override by then.
QCoro::Task<> AboutPage::_showServerDialog() {
    const QString current = DevServerOverride::load().value_or(QString());
    kit::DialogSpec spec{.title = L::serverAddressDeveloper(),
                         .body = serverDialogBody(current),
                         .objectName = QStringLiteral("devServerDialog")};
    auto asking = kit::openDialog(this, std::move(spec));
    co_await std::move(asking);
}

// While a check runs the row has no tap handler, and the spinner stands where the chevron was.
// Each way out of checkForUpdates with the page still alive must come back here with false, or the
// row would stay dead.
void AboutPage::_setChecking(bool checking) {
    _checking = checking;
    _checkTrailing->setCurrentIndex(checking ? 1 : 0);
    if (checking)
        _checkRow->setOnTap({});
    else
        _checkRow->setOnTap([this] { checkForUpdates(); }); // not awaited: it ends with its own snack bar or dialog
}

// The flag covers callers other than the row, whose handler is already removed during a check; a
// second call ends at once without a message.
QCoro::Task<> AboutPage::checkForUpdates() {
    if (_checking)
        co_return;
    _setChecking(true);
    // Looked up while the page is certain to exist. The host is not the page's own, so the
    // QPointer tells separately whether it is still there when a message is due.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const auto alive = _life.watch();
    auto fetching = UpdateService::fetch();
    std::optional<UpdateManifest> manifest = co_await std::move(fetching);
    // With the page gone there is no row to restore and nobody to tell, so the check ends
    // silently.
    if (!alive)
        co_return;
    if (!manifest) {
        _setChecking(false);
        if (snacks)
            snacks->post(L::updateCheckFailed());
        co_return;
    }
    // With no newer version on offer, an update remembered from an earlier check is cleared too,
    // so LatestUpdate does not go on naming it.
    if (!manifest->isNewerThan(QString::fromLatin1(core::kClientVersion))) {
        LatestUpdate::I().set(std::nullopt);
        _setChecking(false);
        if (snacks)
            snacks->post(L::updateLatest());
        co_return;
    }
    LatestUpdate::I().set(*manifest);
    auto resolving = UpdateService::resolveTarget(*manifest);
    const std::optional<UpdateTarget> target = co_await std::move(resolving);
    if (!alive)
        co_return;
    // The check counts as over before the dialog opens: the spinner is not left turning while the
    // user decides.
    _setChecking(false);
    if (!target) {
        if (snacks)
            snacks->post(L::updateLatest());
        co_return;
    }
    auto offering = showUpdateDialog(this, *manifest, *target);
    co_await std::move(offering);
}

// Not a coroutine itself: the page is built during the call, and the task of pushSettingsPage is
// passed on to the caller.
QCoro::Task<> openAboutPage(QWidget* context, ZunoSession& session) {
    return pushSettingsPage(context, new AboutPage(session), "about");
}

} // namespace zuno

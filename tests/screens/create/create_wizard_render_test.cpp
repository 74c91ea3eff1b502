#include "create_wizard_fixture.h"

#include "kit/fields.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/create/channel_create_wizard.h"
#include "screens/create/group_create_wizard.h"
#include "session/session.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include "support/render_png.h"

#include <QLineEdit>

using namespace createtest;

namespace {

class CreateWizardRender : public WizardFixture {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
            GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
        signIn("bob");
    }
    // Every look of the page as it stands: themes, languages, sizes.
    void renderAll(const QString& name) {
        for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                zuno::setLocale(lang);
                testsupport::processQueuedEvents();
                testsupport::renderPngSizes(nav.get(), name + (b == kit::Brightness::dark ? QStringLiteral("_dark_")
                                                                                          : QStringLiteral("_light_"))
                                                           + lang);
            }
        }
        zuno::setLocale(QStringLiteral("en"));
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    }
};

TEST_F(CreateWizardRender, ChannelSteps) {
    auto* wizard = show(new zuno::ChannelCreateWizard(*session, recordOpened()));
    renderAll(QStringLiteral("channel_0_empty"));
    pickerGives(900, 600);
    QTest::mouseClick(nav->top()->findChild<kit::Button*>(QStringLiteral("photoPickerAction")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return zuno::CommunityDraft::channel().avatar.has_value(); }));
    type("channelTitleField", QStringLiteral("Daily News from the Riverside District"));
    type("channelDescriptionField", QStringLiteral("Morning headlines, local events and the weather."));
    renderAll(QStringLiteral("channel_0_filled"));
    primary();
    type("channelAddressField", QStringLiteral("1x"));
    renderAll(QStringLiteral("channel_1_bad_address"));
    type("channelAddressField", QStringLiteral("riverside_news"));
    renderAll(QStringLiteral("channel_1_public"));
    QTest::mouseClick(nav->top()->findChild<zuno::ChoiceCard*>(QStringLiteral("channelTypePrivate")), Qt::LeftButton);
    renderAll(QStringLiteral("channel_1_private"));
    QTest::mouseClick(nav->top()->findChild<zuno::ChoiceCard*>(QStringLiteral("channelTypePublic")), Qt::LeftButton);
    primary();
    renderAll(QStringLiteral("channel_2_review"));
    service.setFault(Body::kCreateChannel,
                     {.reply = testsupport::Reply::error(zuno::v1::ERROR_CODE_CONFLICT, QStringLiteral("username уже занят"))});
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !wizard->busy(); }));
    renderAll(QStringLiteral("channel_2_error"));
    service.setFault(Body::kCreateChannel, {.reply = testsupport::Reply::silence()});
    primary();
    renderAll(QStringLiteral("channel_2_busy"));
}

TEST_F(CreateWizardRender, ChannelDraftRestored) {
    auto& draft = zuno::CommunityDraft::channel();
    draft.title = QStringLiteral("Half-made channel");
    draft.persistNonSecrets();
    show(new zuno::ChannelCreateWizard(*session, recordOpened()), 800, 600);
    renderAll(QStringLiteral("channel_0_restored"));
}

TEST_F(CreateWizardRender, GroupSteps) {
    for (const char* name : {"dora", "eric", "fiona", "greg"})
        addPerson(name, (QString::fromLatin1(name).front().toUpper() + QString::fromLatin1(name).mid(1) + QStringLiteral(" Walker")).toUtf8().constData());
    auto* wizard = show(new zuno::GroupCreateWizard(*session, recordOpened()));
    renderAll(QStringLiteral("group_0_empty"));
    type("groupTitleField", QStringLiteral("Weekend hikers"));
    primary();
    renderAll(QStringLiteral("group_1_none"));
    for (const QString& who : {QStringLiteral("anna"), QStringLiteral("carl"), QStringLiteral("dora"),
                               QStringLiteral("eric"), QStringLiteral("fiona")})
        wizard->toggle(who, who == u"anna" ? QStringLiteral("Anna Petrova") : QString());
    QLineEdit* edit = wizard->queryField()->editor();
    QTest::keyClicks(edit, QStringLiteral("walker"));
    clock->advance(zuno::PersonSearchController::kDebounceMs + 10);
    testsupport::waitUntil([&] { return wizard->searchList()->model()->rowCount() > 0; });
    renderAll(QStringLiteral("group_1_chosen"));
    primary();
    renderAll(QStringLiteral("group_2_review"));
    const QStringList chosen = zuno::CommunityDraft::group().selected;
    for (const QString& who : chosen)
        wizard->toggle(who, QString());
    renderAll(QStringLiteral("group_2_review_none"));
}

} // namespace

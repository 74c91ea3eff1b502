#include "community_fixture.h"

#include "kit/fields.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/community/channel_catalog_screen.h"
#include "screens/community/channel_comments_screen.h"
#include "screens/community/community_preview_screen.h"
#include "screens/community/post_editor_screen.h"
#include "support/render_png.h"

#include <QLineEdit>

using namespace communitytest;

namespace {

class CommunityRender : public CommunityFixture {
protected:
    CommunityRender() {
        if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
            return;
        channel = publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Weekend Kitchen"), QStringLiteral("kitchen"));
        service.addMember(channel, anna, 0);
        publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Kitchen Garden Notes"), QStringLiteral("garden_kitchen"), true);
        group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Weekend Kitchen chat"));
        service.editChat(channel, [&](v1::Chat& c) { c.set_discussion_chat_id(group); });
        const v1::Message post = service.postMessage(
            channel, bob, QStringLiteral("Pumpkin soup in 30 minutes: pumpkin, carrot, ginger and a little cream."));
        postSeq = post.seq();
        threadSeq = post.post_meta().thread_seq();
        const v1::Message first = service.postHistoryOnly(group, anna, QStringLiteral("Made it yesterday, delicious!"));
        service.editMessage(group, first.seq(), [&](v1::Message& m) { m.set_reply_to_seq(threadSeq); });
        const v1::Message answer = service.postHistoryOnly(group, bob, QStringLiteral("Thank you! Try coconut milk next time."));
        service.editMessage(group, answer.seq(), [&](v1::Message& m) { m.set_reply_to_seq(first.seq()); });
        service.postMessage(channel, bob, QStringLiteral("Cheesecakes on Saturday. Which cottage cheese do you use?"));
    }
    template <typename Make>
    void renderEveryLook(const QString& name, Make make) {
        for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                zuno::setLocale(lang);
                openWindow(1280, 720);
                QWidget* page = make();
                push(page);
                testsupport::waitUntil([&] { return false; }, std::chrono::milliseconds(300));
                testsupport::renderPngSizes(nav.get(), name + (b == kit::Brightness::dark ? QStringLiteral("_dark_") : QStringLiteral("_light_")) + lang);
                nav.reset();
            }
        }
    }
    qint64 channel = 0, group = 0, postSeq = 0, threadSeq = 0;
};

TEST_F(CommunityRender, EveryScreen) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    signIn("anna");
    testsupport::waitUntil([&] { return session->postMeta(channel, postSeq) != nullptr; });
    renderEveryLook(QStringLiteral("catalog"), [&] {
        auto* page = new zuno::ChannelCatalogScreen(*session);
        page->field()->editor()->setText(QStringLiteral("kitchen"));
        clock->advance(zuno::ChannelCatalogScreen::kDebounceMs);
        return page;
    });
    renderEveryLook(QStringLiteral("preview"), [&] {
        return new zuno::CommunityPreviewScreen(*session, {.address = QStringLiteral("@kitchen")}, {});
    });
    renderEveryLook(QStringLiteral("preview_failed"), [&] {
        return new zuno::CommunityPreviewScreen(*session, {.address = QStringLiteral("@nobody")}, {});
    });
    renderEveryLook(QStringLiteral("comments"), [&] {
        return new zuno::ChannelCommentsScreen(*session, {channel, postSeq, group, threadSeq});
    });
    renderEveryLook(QStringLiteral("post_suggest"), [&] {
        return new zuno::PostEditorScreen(*session, channel, std::nullopt, true);
    });
    endSession();
    signIn("bob");
    testsupport::waitUntil([&] { return !session->messagesOf(channel).empty(); });
    renderEveryLook(QStringLiteral("post_new"), [&] { return new zuno::PostEditorScreen(*session, channel); });
    renderEveryLook(QStringLiteral("post_edit"), [&] {
        auto* page = new zuno::PostEditorScreen(*session, channel, postSeq);
        return page;
    });
}

} // namespace

// What activating a link in a message does, against the development server,
// with the system's opener and clipboard recorded instead of used.
#include "screens/conversation/text_link_actions.h"

#include "kit/animations.h"
#include "kit/navigator.h"
#include "screens/community/community_preview_screen.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "protocol/connection.h"
#include "screens/account/user_profile_screen.h"

#include "support/recording_routes.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using zuno::TextLink;
using zuno::TextLinkKind;
namespace v1 = zuno::v1;

class RecordedLinks : public zuno::SystemLinks {
public:
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return opens;
    }
    void copyText(const QString& text) override { copied << text; }
    QStringList opened;
    QStringList copied;
    bool opens = true;
};

class TextLinkActionsTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    TextLinkActionsTest() {
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        zuno::SystemLinks::setForTesting(&links);
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
        signIn("bob");
        nav = std::make_unique<kit::Navigator>();
        page = new QWidget;
        nav->setRoot(page);
        routes.attachTo(nav.get());
        nav->resize(800, 600);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    }
    ~TextLinkActionsTest() override {
        nav.reset();
        zuno::SystemLinks::setForTesting(nullptr);
        kit::AnimationPolicy::setSource({});
    }
    static TextLink link(TextLinkKind kind, const QString& value, const QString& label = {}) {
        return TextLink(kind, 0, value.size() + 1, value, label);
    }
    // Starts the action and lets it run until it is waiting or done.
    void run(QCoro::Task<> task) {
        tasks.push_back(std::move(task));
        settle();
    }
    void settle() { settleRequests(); }
    kit::ModalOverlay* overlay(const QString& name) const {
        for (auto* o : nav->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    QAbstractButton* visibleButton(const QString& name) const {
        for (auto* b : nav->findChildren<QAbstractButton*>(name))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    bool press(const QString& name) {
        QAbstractButton* b = visibleButton(name);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return true;
    }
    // A freshly opened dialog's buttons are shown one event-loop turn after it.
    bool answer(const QString& dialog, const QString& button) {
        if (!testsupport::waitUntil([&] { return overlay(dialog) != nullptr && visibleButton(button) != nullptr; }))
            return false;
        return press(button);
    }
    std::optional<QString> snack() const { return kit::SnackBarHost::of(nav.get())->currentText(); }
    zuno::UserProfileScreen* profileOnTop() const { return qobject_cast<zuno::UserProfileScreen*>(nav->top()); }
    // A published set of Anna's and its link token.
    QString annasSet(const char* name) {
        const qint64 id = service.addEmojiSet(anna, QString::fromUtf8(name), {{QStringLiteral("f-cat"), QStringLiteral("cat")}},
                                              true);
        setId = id;
        return QString::fromStdString(service.emojiSet(id)->install_token());
    }

    testsupport::ScopedLocale en{QStringLiteral("en")};
    RecordedLinks links;
    qint64 bob = 0, anna = 0, setId = 0;
    testsupport::RecordingRoutes routes; // outlives the window
    std::unique_ptr<kit::Navigator> nav;
    QWidget* page = nullptr;
    std::vector<QCoro::Task<>> tasks;
};

TEST_F(TextLinkActionsTest, OnlyWebAndMailAddressesGoToTheSystem) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://example.com/a?b=c", true}, {"HTTP://example.com", true}, {"mailto:anna@example.com", true},
        {"ftp://example.com/file", false},   {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"zuno://u/anna", false},            {"http://", false},            {"mailto:", false},
        {"not a link at all", false},        {"https://exa mple.com", false},
    };
    for (const auto& c : cases) {
        links.opened.clear();
        kit::SnackBarHost::of(nav.get())->clear();
        run(zuno::openExternalLink(page, QString::fromLatin1(c.address)));
        EXPECT_EQ(!links.opened.isEmpty(), c.allowed) << c.address;
        if (!c.allowed)
            EXPECT_EQ(snack(), QStringLiteral("Could not open the link")) << c.address;
    }
    // The system failing to open an allowed address says so as well.
    links.opens = false;
    kit::SnackBarHost::of(nav.get())->clear();
    run(zuno::openExternalLink(page, QStringLiteral("https://example.com")));
    EXPECT_EQ(snack(), QStringLiteral("Could not open the link"));
}

// The part before "@" in a web address reads like a host but is a user name: such
// a link names its real host and opens only when the user says so.
TEST_F(TextLinkActionsTest, ALinkWithAUserNameShowsItsRealHostFirst) {
    struct Case {
        const char* address;
        const char* host;
    };
    const Case cases[] = {
        {"https://bank.example.com@evil.example/login", "evil.example"},
        {"https://user:secret@evil.example", "evil.example"},
        {"http://a@evil.example:8080/x", "evil.example:8080"},
        {"https://bank.example.com:@[2001:db8::1]/", "[2001:db8::1]"},
    };
    const QString dialog = QStringLiteral("linkUserInfoDialog");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromLatin1(c.address);
        for (const bool open : {false, true}) {
            links.opened.clear();
            run(zuno::openTextLink(page, link(TextLinkKind::url, address), *session));
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(dialog) != nullptr; }));
            EXPECT_TRUE(links.opened.isEmpty());
            QStringList texts;
            for (auto* label : overlay(dialog)->findChildren<QLabel*>())
                texts << label->text();
            const QString joined = texts.join(u'|');
            EXPECT_TRUE(joined.contains(QStringLiteral("This link goes to %1.").arg(QString::fromLatin1(c.host))))
                << joined.toStdString();
            ASSERT_TRUE(answer(dialog, QString::fromLatin1(open ? "confirmDialogConfirm" : "confirmDialogCancel")));
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(dialog) == nullptr; }));
            settle();
            EXPECT_EQ(links.opened, open ? QStringList{QUrl(address).toString()} : QStringList{});
        }
    }
    // Without a user name nothing is asked.
    links.opened.clear();
    run(zuno::openExternalLink(page, QStringLiteral("https://evil.example/@bank")));
    EXPECT_EQ(overlay(dialog), nullptr);
    EXPECT_EQ(links.opened, QStringList{QStringLiteral("https://evil.example/@bank")});
}

TEST_F(TextLinkActionsTest, EachKindOpensItsOwnWay) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Кошки"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->chatOf(chat) != nullptr; }));

    run(zuno::openTextLink(page, link(TextLinkKind::url, QStringLiteral("https://example.com/x")), *session));
    EXPECT_EQ(links.opened, QStringList{QStringLiteral("https://example.com/x")});
    run(zuno::openTextLink(page, link(TextLinkKind::email, QStringLiteral("anna@example.com")), *session));
    EXPECT_EQ(links.opened.value(1), QStringLiteral("mailto:anna@example.com"));

    for (const auto kind : {TextLinkKind::mention, TextLinkKind::profile}) {
        run(zuno::openTextLink(page, link(kind, QStringLiteral("anna")), *session));
        ASSERT_TRUE(testsupport::waitUntil([&] { return profileOnTop() != nullptr; }));
        EXPECT_EQ(profileOnTop()->account().username(), "anna");
        nav->pop();
        settle();
    }
    run(zuno::openTextLink(page, link(TextLinkKind::emojiSet, annasSet("Коты")), *session));
    EXPECT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("emojiSetInstallDialog")) != nullptr; }));
    ASSERT_TRUE(press(QStringLiteral("confirmDialogCancel")));

    // An invitation opens the community's preview by its token, where joining is one button away.
    const QString invite = testsupport::runTask(session->createInvite(chat)).mid(QStringLiteral("zuno://join/").size());
    run(zuno::openTextLink(page, link(TextLinkKind::invite, invite), *session));
    auto* preview = qobject_cast<zuno::CommunityPreviewScreen*>(nav->top());
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->addressMode());
    EXPECT_EQ(overlay(QStringLiteral("inviteJoinDialog")), nullptr) << "no yes/no dialog in its place";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview->loading(); }));
    EXPECT_EQ(preview->title(), QStringLiteral("Кошки"));
    nav->pop();
    settle();

    run(zuno::openTextLink(page, link(TextLinkKind::forwardSource, QStringLiteral("Кошки")), *session));
    EXPECT_EQ(routes.chats(QStringLiteral("openChat")), std::vector<qint64>{chat});
    // Nothing but web and mail addresses ever reached the system.
    EXPECT_EQ(links.opened.size(), 2);
}

TEST_F(TextLinkActionsTest, AnUnknownProfileSaysWhy) {
    run(zuno::openTextLink(page, link(TextLinkKind::mention, QStringLiteral("nobody")), *session));
    ASSERT_TRUE(testsupport::waitUntil([&] { return snack().has_value(); }));
    EXPECT_TRUE(snack()->startsWith(u"Profile @nobody: ")) << snack()->toStdString();
    EXPECT_EQ(profileOnTop(), nullptr);
}

TEST_F(TextLinkActionsTest, TheEmojiSetOfferInstallsOnlyOnYes) {
    const QString token = annasSet("Коты");
    struct Case {
        const char* name;
        bool offline;
        const char* button; // null: the dialog is dismissed with Escape
        bool installed;
        std::optional<QString> message;
    };
    const std::vector<Case> cases = {
        {"cancel", false, "confirmDialogCancel", false, std::nullopt},
        {"dismissed", false, nullptr, false, std::nullopt},
        {"yes", false, "confirmDialogConfirm", true, QStringLiteral("Set installed")},
    };
    for (const auto& c : cases) {
        kit::SnackBarHost::of(nav.get())->clear();
        run(zuno::offerEmojiSetInstall(page, *session, token));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("emojiSetInstallDialog")) != nullptr; }))
            << c.name;
        auto* ask = overlay(QStringLiteral("emojiSetInstallDialog"));
        QStringList texts;
        for (auto* label : ask->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Install the emoji set “Коты”?"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Install a set"))) << c.name;
        if (c.button)
            ASSERT_TRUE(press(QString::fromLatin1(c.button))) << c.name;
        else {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
            settle();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("emojiSetInstallDialog")) == nullptr; }));
        settle();
        EXPECT_EQ(service.installedEmojiSets(bob).contains(setId), c.installed) << c.name;
        EXPECT_EQ(snack(), c.message) << c.name;
    }
}

TEST_F(TextLinkActionsTest, OfflineTheOfferAsksWithoutTheName) {
    const QString token = annasSet("Коты");
    service.endpoint().stopListening();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    run(zuno::offerEmojiSetInstall(page, *session, token));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("emojiSetInstallDialog")) != nullptr; }));
    QStringList texts;
    for (auto* label : overlay(QStringLiteral("emojiSetInstallDialog"))->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Install the emoji set from this link?"))) << texts.join(u'|').toStdString();
    // Installing offline fails with the session's own words.
    ASSERT_TRUE(press(QStringLiteral("confirmDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return snack().has_value(); }));
    EXPECT_NE(snack(), QStringLiteral("Set installed"));
    // An empty token asks nothing.
    kit::SnackBarHost::of(nav.get())->clear();
    run(zuno::offerEmojiSetInstall(page, *session, {}));
    EXPECT_EQ(overlay(QStringLiteral("emojiSetInstallDialog")), nullptr);
}

TEST_F(TextLinkActionsTest, AForwardSourceOpensTheFirstChatOfThatTitle) {
    const qint64 older = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Новости"));
    service.postMessage(older, anna, QStringLiteral("раньше"));
    clock->advance(5000);
    const qint64 newer = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Новости"));
    service.postMessage(newer, anna, QStringLiteral("позже"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->chatOf(older) && session->chatOf(newer); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->chatsList().size() >= 2; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session->chatsList().empty() && session->chatsList().front().chatId == newer; }));
    const qint64 firstInList = [&] {
        for (const auto& row : session->chatsList())
            if (session->chatTitle(row.chatId) == QStringLiteral("Новости"))
                return row.chatId;
        return qint64(0);
    }();

    struct Case {
        const char* name;
        QString title;
        QString username;
        std::vector<qint64> opened;
        bool preview;
        std::optional<QString> message;
    };
    const std::vector<Case> cases = {
        {"the first of two chats", QStringLiteral("Новости"), {}, {firstInList}, false, std::nullopt},
        {"no chat, no user name", QStringLiteral("Чужой канал"), {}, {}, false,
         QStringLiteral("The forwarded chat is not available")},
        {"no chat, a user name", QStringLiteral("Чужой канал"), QStringLiteral("news"), {}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        routes.visits.clear();
        kit::SnackBarHost::of(nav.get())->clear();
        run(zuno::openForwardSource(page, link(TextLinkKind::forwardSource, c.title, c.username), *session));
        auto* preview = qobject_cast<zuno::CommunityPreviewScreen*>(nav->top());
        EXPECT_EQ(routes.chats(QStringLiteral("openChat")), c.opened) << c.name;
        EXPECT_EQ(preview != nullptr, c.preview) << c.name;
        if (preview) {
            EXPECT_TRUE(preview->addressMode()) << c.name;
            nav->pop();
            settle();
        }
        EXPECT_EQ(snack(), c.message) << c.name;
    }
}

TEST_F(TextLinkActionsTest, TheLinkMenuOpensAndCopiesByKind) {
    struct Case {
        TextLink link;
        QString title;
        QString open;
        QString copy;
        QString copied;
        QString message;
    };
    const std::vector<Case> cases = {
        {link(TextLinkKind::email, QStringLiteral("anna@example.com")), QStringLiteral("mailto:anna@example.com"),
         QStringLiteral("Send an email"), QStringLiteral("Copy address"), QStringLiteral("mailto:anna@example.com"),
         QStringLiteral("Address copied")},
        {link(TextLinkKind::url, QStringLiteral("https://example.com/a")), QStringLiteral("https://example.com/a"),
         QStringLiteral("Open in browser"), QStringLiteral("Copy link"), QStringLiteral("https://example.com/a"),
         QStringLiteral("Link copied")},
        {link(TextLinkKind::mention, QStringLiteral("anna")), QStringLiteral("@anna"), QStringLiteral("Open profile"),
         QStringLiteral("Copy link"), zuno::profileUrl(QStringLiteral("anna")), QStringLiteral("Link copied")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zuno::textLinkTitle(c.link), c.title);
        EXPECT_EQ(zuno::textLinkOpenItem(c.link.kind()).label, c.open);
        links.copied.clear();
        kit::SnackBarHost::of(nav.get())->clear();
        run(zuno::showTextLinkMenu(page, c.link, nav->mapToGlobal(QPoint(100, 100)), *session));
        QAbstractButton* copy = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (auto* b : QApplication::allWidgets())
                if (auto* button = qobject_cast<QAbstractButton*>(b);
                    button && button->isVisible() && button->objectName() == u"actionMenuEntry" &&
                    button->accessibleName() == c.copy)
                    copy = button;
            return copy != nullptr;
        })) << c.copy.toStdString();
        QTest::mouseClick(copy, Qt::LeftButton);
        settle();
        EXPECT_EQ(links.copied, QStringList{c.copied});
        EXPECT_EQ(snack(), c.message);
        nav->activateWindow();
    }
    // A forward source has no menu at all.
    const int before = int(QApplication::topLevelWidgets().size());
    run(zuno::showTextLinkMenu(page, link(TextLinkKind::forwardSource, QStringLiteral("Новости")), QPoint(1, 1),
                               *session));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
}

} // namespace

// The signed-in side of QR sign-in against the loopback service: a new device
// asks for a code over HTTP with its description, and this one confirms it.
#include "screens/account/qr_login_confirm.h"

#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/auth/qr_login_client.h"
#include "protocol/api_error.h"

#include "devserver/loopback_qr.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackQr;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Runs confirmQrLogin as a stored coroutine task against a loopback service. newCode() posts a
// device description over HTTP, with no session involved, and start() hands the returned token to
// the signed-in session and waits for the dialog to appear in the window. A test then answers by
// click or key and calls finish(), which runs the task to its bool. dialogText(), button() and
// finish() therefore need start() first. What happened is read from two places: the
// kQrLoginConfirm requests that env recorded and the state that qr holds for the token.
class QrLoginConfirmTest : public ::testing::Test {
protected:
    QrLoginConfirmTest() {
        // The policy is static, so it outlives this fixture; the destructor installs an empty
        // source to undo it for later tests.
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        env.addPerson("bob", "Bob");
        window.resize(800, 600);
        context = new QWidget(&window);
        context->setObjectName(QStringLiteral("confirmContext"));
        context->resize(800, 600);
        window.show();
        // Qt gives keyboard focus to widgets of the active window, and the default-button check
        // reads QApplication::focusWidget().
        QApplication::setActiveWindow(&window);
    }
    ~QrLoginConfirmTest() override { kit::AnimationPolicy::setSource({}); }

    // A code as the new device asks for it, describing itself.
    QString newCode(const QJsonObject& device) {
        QNetworkAccessManager http;
        QNetworkRequest request(QUrl(httpBaseFromWs(env.service.wsUrl().toString()) + QStringLiteral("/qr/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = http.post(request, QJsonDocument(device).toJson());
        // The post is asynchronous, and the reply must finish before http goes out of scope.
        // EXPECT is used because ASSERT cannot return from a function that yields a value. A reply
        // without a token ends as an empty string.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const QString token = QJsonDocument::fromJson(reply->readAll()).object().value(u"token").toString();
        reply->deleteLater();
        return token;
    }
    static QJsonObject laptop() {
        return {{QStringLiteral("device_type"), QStringLiteral("windows")},
                {QStringLiteral("device_model"), QStringLiteral("Lenovo ThinkPad X1")},
                {QStringLiteral("os_version"), QStringLiteral("Windows 11 Version 23H2")}};
    }
    // Replaces any earlier task, so finish() has to come before the next start(). A failed ASSERT
    // leaves only this helper, not the calling test.
    void start(const QString& token) {
        confirming.emplace(confirmQrLogin(context, *env.session, token));
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    }
    QWidget* dialog() const { return window.findChild<QWidget*>(QStringLiteral("qrConfirmDialog")); }
    QString dialogText() const { return dialog()->findChild<kit::ClampedLabel*>(QStringLiteral("dialogContent"))->text(); }
    kit::Button* button(const char* name) const { return dialog()->findChild<kit::Button*>(QString::fromLatin1(name)); }
    // Moves the task out while the optional stays engaged, so call it once for each start().
    bool finish() { return runTask(std::move(*confirming)); }
    size_t confirmations() const { return env.requests(v1::Envelope::kQrLoginConfirm).size(); }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    testsupport::SignedInEnv env;
    // Built on env.service, so it must stay declared after env.
    LoopbackQr qr{env.service};
    QWidget window;
    QPointer<QWidget> context;
    // Declared last and so destroyed first, while the session, window and context it was started
    // with still exist.
    std::optional<QCoro::Task<bool>> confirming;
};

TEST_F(QrLoginConfirmTest, TheDialogNamesTheDeviceAndReturnMeansCancel) {
    env.signIn("bob");
    const QString token = newCode(laptop());
    start(token);
    // Model and system version are joined by a bullet; the type "windows" is not added when both
    // are known.
    EXPECT_EQ(dialogText(), L::hubQrConfirmBody(QStringLiteral("Lenovo ThinkPad X1 • Windows 11 Version 23H2")));
    auto* content = dialog()->findChild<kit::ClampedLabel*>(QStringLiteral("dialogContent"));
    // At a width of 2000 the lines have no need to wrap, so a height of four line spacings has to
    // come from line breaks in the text.
    EXPECT_GE(content->heightForWidth(2000), 4 * content->fontMetrics().lineSpacing())
        << "the question, the device, a blank line and the warning each on a line of their own";
    EXPECT_EQ(QApplication::focusWidget(), button("qrConfirmCancel")) << "Cancel is the default";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(finish());
    EXPECT_EQ(confirmations(), 0u) << "a declined dialog sends nothing";
    EXPECT_EQ(qr.state(token), LoopbackQr::State::pending);
}

TEST_F(QrLoginConfirmTest, ConfirmingLetsTheNewDeviceIn) {
    env.signIn("bob");
    const QString token = newCode(laptop());
    start(token);
    button("qrConfirmConfirm")->click();
    EXPECT_TRUE(finish());
    EXPECT_EQ(qr.state(token), LoopbackQr::State::confirmed);
    // Polls as the new device would, through a client of its own that knows only the service
    // address and the token.
    QrLoginClient newDevice(env.service.wsUrl().toString());
    EXPECT_TRUE(runTask(newDevice.poll(token)).hasTokens());
}

TEST_F(QrLoginConfirmTest, ADeviceThatSaysNothingIsCalledAWebClient) {
    env.signIn("bob");
    start(newCode({}));
    // An empty device text makes the message itself supply the "web client" wording, which the
    // next check confirms.
    EXPECT_EQ(dialogText(), L::hubQrConfirmBody(QString()));
    EXPECT_TRUE(dialogText().contains(QStringLiteral("web client")));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(finish());
}

TEST_F(QrLoginConfirmTest, AConfirmationAfterTheCallerWentAwaySendsNothing) {
    env.signIn("bob");
    const QString token = newCode(laptop());
    start(token);
    // The dialog hangs under the window and not under the context, so it survives this and its
    // button can still be clicked. The QPointer turns null, which keeps the fixture from holding a
    // dangling pointer.
    delete context.data();
    button("qrConfirmConfirm")->click();
    EXPECT_FALSE(finish());
    EXPECT_EQ(confirmations(), 0u);
    EXPECT_EQ(qr.state(token), LoopbackQr::State::pending);
}

TEST_F(QrLoginConfirmTest, APreviewThatFailsReachesTheCallerWithoutADialog) {
    env.signIn("bob");
    EXPECT_THROW(runTask(confirmQrLogin(context, *env.session, QStringLiteral("NoSuchTokenAtAll_123"))), ZunoApiError);
    EXPECT_EQ(dialog(), nullptr);
    // A real code, so the failure below can only come from the disposed session and not from an
    // unknown token.
    const QString token = newCode(laptop());
    env.session->dispose();
    // The expected text is Russian under an English locale, so this message does not follow the
    // locale.
    EXPECT_EQ(testsupport::failureText(confirmQrLogin(context, *env.session, token)), QStringLiteral("нет соединения"));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(QrLoginConfirmTest, RendersInBothLanguagesThemesAndSizes) {
    env.signIn("bob");
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString name = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            start(newCode(laptop()));
            testsupport::renderPngSizes(&window, QStringLiteral("qr_confirm_") + name);
            button("qrConfirmCancel")->click();
            EXPECT_FALSE(finish());
            // Lets the closed dialog go before the next round; dialog() searches by name, and a
            // leftover would satisfy the wait in start() at once.
            processQueuedEvents();
        }
    }
    // The theme is global, and the last round left it dark.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
}

} // namespace

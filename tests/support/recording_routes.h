#pragma once

#include "screens/routes.h"

#include <QPointer>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace testsupport {

// Routes that write down where a screen asked to go, instead of going there,
// and answer the questions some routes ask with what the test put in. A test
// that must hold a route open overrides it.
class RecordingRoutes : public zuno::Routes {
public:
    struct Visit {
        Visit(QString route, qint64 chatId = 0, QString text = {}, QWidget* from = nullptr)
            : route(std::move(route)), chatId(chatId), text(std::move(text)), from(from) {}

        QString route;           // the route's name, as in openChat
        qint64 chatId = 0;       // the chat it was for, when it names one
        QString text;            // the user name, token or address it was given
        QPointer<QWidget> from;  // the widget that asked, where it takes one
        bool fromGroupHistory = false;
        // The widget that asked is not compared: it is often gone by then.
        bool operator==(const Visit& o) const {
            return route == o.route && chatId == o.chatId && text == o.text;
        }
    };

    // Attached to `host` at once, when one is given.
    explicit RecordingRoutes(QWidget* host = nullptr) {
        if (host)
            attachTo(host);
    }

    std::vector<Visit> visits;
    // The answers: the catalog's choice, the scanner's code, the sign-in confirmation.
    std::optional<QString> catalogChoice;
    std::optional<zuno::ScannedCode> scannedCode;
    bool qrLoginConfirmed = false;
    // Whether the system's application takes a file handed to it.
    bool systemOpens = true;
    // What a started call fails with; none: it starts.
    std::exception_ptr callFailure;

    // The routes visited, by name, in order.
    QStringList routes() const {
        QStringList names;
        for (const Visit& v : visits)
            names << v.route;
        return names;
    }
    // The chats the named route was asked for, in order.
    std::vector<qint64> chats(const QString& route) const {
        std::vector<qint64> ids;
        for (const Visit& v : visits)
            if (v.route == route)
                ids.push_back(v.chatId);
        return ids;
    }
    // The texts the named route was given, in order.
    QStringList texts(const QString& route) const {
        QStringList given;
        for (const Visit& v : visits)
            if (v.route == route)
                given << v.text;
        return given;
    }

    void openChat(qint64 chatId) override { _visit(u"openChat", nullptr, chatId); }
    QCoro::Task<> openChatUntilClosed(qint64 chatId) override {
        _visit(u"openChatUntilClosed", nullptr, chatId);
        co_return;
    }
    void openSearch() override { _visit(u"openSearch", nullptr); }
    void openChatTabs(QWidget* from) override { _visit(u"openChatTabs", from); }
    void chooseChatTabs(QWidget* from, qint64 chatId) override { _visit(u"chooseChatTabs", from, chatId); }
    void openGroupWizard() override { _visit(u"openGroupWizard", nullptr); }
    void openChannelWizard() override { _visit(u"openChannelWizard", nullptr); }
    void showChatAppearance(QWidget* from, qint64 chatId) override { _visit(u"showChatAppearance", from, chatId); }
    void openChannelSettings(QWidget* from, qint64 chatId) override { _visit(u"openChannelSettings", from, chatId); }
    void openGroupSettings(QWidget* from, qint64 chatId) override { _visit(u"openGroupSettings", from, chatId); }
    void suggestPost(QWidget* from, qint64 chatId) override { _visit(u"suggestPost", from, chatId); }
    void publishPost(QWidget* from, qint64 chatId) override { _visit(u"publishPost", from, chatId); }
    QCoro::Task<> openAudioPlaylist(zuno::ChatAudioPlayer&, qint64 chatId) override {
        _visit(u"openAudioPlaylist", nullptr, chatId);
        co_return;
    }

    QCoro::Task<std::optional<QString>> pickCatalogChannel(QWidget* from) override {
        _visit(u"pickCatalogChannel", from);
        co_return catalogChoice;
    }
    QCoro::Task<> openChannelPreview(QWidget* from, QString username) override {
        _visit(u"openChannelPreview", from, 0, username);
        co_return;
    }
    QCoro::Task<> openInvitePreview(QWidget* from, QString token) override {
        _visit(u"openInvitePreview", from, 0, token);
        co_return;
    }

    void openUserProfile(QWidget* from, zuno::v1::Account account, Reload reload) override {
        _visit(u"openUserProfile", from, account.id(), QString::fromStdString(account.username()));
        lastReload = std::move(reload);
    }
    QCoro::Task<> openProfileByUsername(QWidget* from, QString username) override {
        _visit(u"openProfileByUsername", from, 0, username);
        co_return;
    }
    QCoro::Task<std::optional<zuno::ScannedCode>> scanQrCode(QWidget* from) override {
        _visit(u"scanQrCode", from);
        co_return scannedCode;
    }
    QCoro::Task<bool> confirmQrLogin(QWidget* from, QString token) override {
        _visit(u"confirmQrLogin", from, 0, token);
        co_return qrLoginConfirmed;
    }
    QCoro::Task<> offerEmojiSetInstall(QWidget* from, QString token) override {
        _visit(u"offerEmojiSetInstall", from, 0, token);
        co_return;
    }

    QCoro::Task<> launchAudioCall(QWidget* from, qint64 chatId, bool fromGroupHistory) override {
        _visit(u"launchAudioCall", from, chatId);
        visits.back().fromGroupHistory = fromGroupHistory;
        if (callFailure)
            std::rethrow_exception(callFailure);
        co_return;
    }
    QCoro::Task<> openConferencePreview(QWidget* from, zuno::v1::ConferencePreview preview) override {
        _visit(u"openConferencePreview", from, preview.call().chat_id(), QString::fromStdString(preview.title()));
        co_return;
    }
    QCoro::Task<> openConferenceLink(QWidget* from, QString token) override {
        _visit(u"openConferenceLink", from, 0, token);
        co_return;
    }
    void openCallMenu(QWidget* from, NameOf nameOf) override {
        _visit(u"openCallMenu", from);
        lastNameOf = std::move(nameOf);
    }
    void openCallQuality(QWidget* from) override { _visit(u"openCallQuality", from); }
    void openCallSecurity(QWidget* from, NameOf nameOf) override {
        _visit(u"openCallSecurity", from);
        lastNameOf = std::move(nameOf);
    }

    QCoro::Task<> playVideo(QWidget* from, QString localFile) override {
        _visit(u"playVideo", from, 0, localFile);
        co_return;
    }
    QCoro::Task<bool> openWithSystem(QWidget* from, QString localFile) override {
        _visit(u"openWithSystem", from, 0, localFile);
        co_return systemOpens;
    }

    // The list's reload the last profile was handed.
    Reload lastReload;
    // The participants' names the last call sheet was handed.
    NameOf lastNameOf;

private:
    void _visit(QStringView route, QWidget* from, qint64 chatId = 0, QString text = {}) {
        visits.emplace_back(route.toString(), chatId, std::move(text), from);
    }
};

// A visit as a failed expectation shows it.
inline void PrintTo(const RecordingRoutes::Visit& v, std::ostream* os) {
    *os << v.route.toStdString() << '(' << v.chatId;
    if (!v.text.isEmpty())
        *os << ", \"" << v.text.toStdString() << '"';
    *os << ')';
}

} // namespace testsupport

#pragma once

#include "kit/app_bar.h"
#include "screens/auth/qr_login_flow.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace kit {
class Button;
}

namespace zuno {

class ZunoQrCode;
class ZunoSession;

// The framed sign-in code: a white card, corners 16, padding 12, around a
// 260-pixel QR code in plain dark squares, no logo.
class ZunoQrView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeSide = 260;

    explicit ZunoQrView(const QString& data, QWidget* parent = nullptr);
    void setData(const QString& data);
    ZunoQrCode* code() const { return _code; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ZunoQrCode* _code;
};

// Sign-in without a password: shows a short-lived code for a signed-in device
// to scan and confirm, renews it as it expires, and pops itself (with true)
// once the session is signed in with the tokens the confirmation hands over.
class QrLoginScreen : public kit::Page {
    Q_OBJECT
public:
    // `serverUrl` is the WebSocket URL the login screen chose.
    QrLoginScreen(ZunoSession& session, const QString& serverUrl, QWidget* parent = nullptr);
    ~QrLoginScreen() override;

    // Null once the page has left its navigator.
    QrLoginFlow* flow() const { return _flow; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void _refresh();
    void _close();
    // Off the stack the page is only waiting to be deleted: nothing may run meanwhile.
    void _stopWhenRemoved();

    QPointer<QrLoginFlow> _flow;
    bool _watchingNavigator = false;
    QLabel* _hint;
    QLabel* _subHint;
    QWidget* _spinnerBox;
    ZunoQrView* _qr;
    QLabel* _error;
    kit::Button* _refreshButton;
};

} // namespace zuno

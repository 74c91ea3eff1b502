#pragma once

#include "screens/routes.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

namespace zuno {

class CallService;
class ZunoSession;

// How the call is protected, and a snapshot of how each participant's audio
// packets arrive. Opens and returns at once.
void showCallSecuritySheet(QPointer<QWidget> screen, ZunoSession& session, CallService& calls,
                           CallRoutes::NameOf nameOf);

// The secure-screen switch: a lock that asks the engine to hide the window
// from screenshots and recording. The compact form is the icon alone.
class CallSecureToggle : public QAbstractButton {
    Q_OBJECT
public:
    CallSecureToggle(CallService& calls, bool compact, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _sync();
    CallService& _calls;
    bool _compact;
    QVariantAnimation _fade; // 0 open … 1 protected
};

} // namespace zuno

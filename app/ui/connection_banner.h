#pragma once

#include "core/clock.h"
#include "session/session_state.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kit {
class ClampedLabel;
class IconView;
} // namespace kit

namespace zuno {

class ZunoSession;

// The thin strip of the community administration screens that says the app is
// offline, connecting or needs a new sign-in. While online it takes no space.
// It follows the session's state by itself; its colour follows the theme,
// changing over 200 ms.
class ConnectionBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 colorChangeMs = 200;

    // What differs between the screens that show the strip.
    struct Look {
        // The text while offline, picked again at every refresh; none: the one
        // about actions waiting for the connection.
        std::function<QString()> offlineText;
        int maxLines = 1;
        bool centred = false;
    };

    explicit ConnectionBanner(ZunoSession& session, QWidget* parent = nullptr);
    ConnectionBanner(ZunoSession& session, Look look, QWidget* parent = nullptr);

    void refresh();
    // Whether a strip is shown (false while online).
    bool showsBanner() const { return _shown; }
    QString text() const;
    QString iconName() const;
    // The colour painted now, which lags the theme's while it changes.
    QColor currentColor() const;
    QColor targetColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _animateTo(const QColor& target);

    QPointer<ZunoSession> _session;
    Look _look;
    bool _shown = false;
    kit::IconView* _icon;
    kit::ClampedLabel* _label;
    QColor _from;
    QColor _to;
    qint64 _changeStartMs = 0;
    core::TimerHandle _tick;
};

} // namespace zuno

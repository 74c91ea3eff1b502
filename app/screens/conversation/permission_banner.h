#pragma once

#include "media/recording_errors.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace kit {
class Button;
class IconButton;
}

namespace zuno {

// The banner over the composer when a recording lacked a permission: what is
// missing, where to allow it, a button to the system settings and one to hide
// it. Hidden while there is nothing missing; the composer sets it again on
// every change, a new language included.
class PermissionBanner : public QWidget {
    Q_OBJECT
public:
    explicit PermissionBanner(QWidget* parent = nullptr);

    void setPermission(std::optional<RecordPermission> permission);
    std::optional<RecordPermission> permission() const { return _permission; }
    QString text() const;

    // The "what" and the "setting" of the banner's sentence for a permission.
    static QString whatOf(RecordPermission permission);
    static QString settingOf(RecordPermission permission);

Q_SIGNALS:
    void settingsRequested();
    void closeRequested();

private:
    void _refresh();

    std::optional<RecordPermission> _permission;
    QLabel* _text;
    kit::Button* _settings;
    kit::IconButton* _close;
};

} // namespace zuno

#pragma once

#include "kit/app_bar.h"

#include <QCoro/QCoroTask>

#include <array>
#include <optional>

namespace kit {
class IconView;
}

namespace zuno {

class SettingsItem;
class ZunoSession;

// The account's notification preferences as the server keeps them: the three
// chat categories (each opens its own page), the in-app switches, and this
// device's hide-text switch. Every switch saves at once; a refused save puts
// the switch back and says why.
class SettingsNotificationsScreen : public kit::Page {
    Q_OBJECT
public:
    explicit SettingsNotificationsScreen(ZunoSession& session, QWidget* parent = nullptr);

    // The hide-text switch as shown; none until the stored value was read.
    std::optional<bool> hidePreviewShown() const { return _hide; }

private:
    enum class InApp { sound, showText, whenOpen };

    void _refresh();
    void _toggle(InApp which, bool on);
    QCoro::Task<> _loadHidePreview();
    void _setHidePreview(bool on);

    ZunoSession& _session;
    SettingsItem* _catsPlaceholder;
    std::array<SettingsItem*, 3> _cats{};
    std::array<kit::IconView*, 3> _catMarks{};
    SettingsItem* _inAppPlaceholder;
    std::array<QWidget*, 5> _inAppRows{}; // three switches and the two dividers between them
    std::array<SettingsItem*, 3> _inApp{};
    SettingsItem* _hideRow;
    std::optional<bool> _hide;
};

QCoro::Task<> openNotificationsPage(QWidget* context, ZunoSession& session);

} // namespace zuno

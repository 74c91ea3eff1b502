/*
 * Lays out a rounded, error-coloured strip of icon, wrapped sentence, settings button and close
 * button, and shows it just while a permission is set. The two buttons only emit signals: a click
 * neither hides the strip nor clears the permission, so the owner has to answer with
 * setPermission. The constructor and setPermission both end in _refresh, which derives the
 * visibility and all wording from _permission.
 */
#include "screens/conversation/permission_banner.h"

#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zuno {

PermissionBanner::PermissionBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("composerPermissionBanner"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 4);
    auto* box = new kit::Surface(kit::ColorRole::errorContainer, 12, this);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);

    auto* icon = new kit::IconView(QStringLiteral("no_photography"), 18, box);
    icon->setColorRole(int(kit::ColorRole::onErrorContainer));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    _text = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::onErrorContainer, box);
    _text->setObjectName(QStringLiteral("composerPermissionText"));
    _text->setWordWrap(true);
    // The stretch of 1 gives the sentence the width that the icon and the buttons leave over.
    row->addWidget(_text, 1, Qt::AlignVCenter);
    _settings = new kit::Button(kit::ButtonVariant::text, QString(), box);
    _settings->setObjectName(QStringLiteral("composerPermissionSettings"));
    connect(_settings, &QAbstractButton::clicked, this, &PermissionBanner::settingsRequested);
    row->addWidget(_settings, 0, Qt::AlignVCenter);
    _close = new kit::IconButton(QStringLiteral("close"), QString(), box);
    _close->setObjectName(QStringLiteral("composerPermissionClose"));
    _close->setIconSize(QSize(16, 16));
    _close->setColorRole(int(kit::ColorRole::onErrorContainer));
    connect(_close, &QAbstractButton::clicked, this, &PermissionBanner::closeRequested);
    row->addWidget(_close, 0, Qt::AlignVCenter);
    // Has to come last: it dereferences _text, _settings and _close, which have no value before
    // the lines above. With no permission set yet, it also starts the banner hidden.
    _refresh();
}

QString PermissionBanner::whatOf(RecordPermission permission) {
    switch (permission) {
    case RecordPermission::microphone: return L::microphone();
    case RecordPermission::camera: return L::camera();
    // Leaves the switch for the combined wording below, which so doubles as the fallback.
    case RecordPermission::cameraAndMicrophone: break;
    }
    return L::cameraAndMicrophone();
}

QString PermissionBanner::settingOf(RecordPermission permission) {
    switch (permission) {
    case RecordPermission::microphone: return L::microphonePermission();
    case RecordPermission::camera: return L::cameraPermissions();
    case RecordPermission::cameraAndMicrophone: break;
    }
    return L::cameraAndMicrophonePermissions();
}

QString PermissionBanner::text() const { return _text->text(); }

// An unchanged value is not skipped, so passing the same permission again rereads the texts, which
// a language change relies on.
void PermissionBanner::setPermission(std::optional<RecordPermission> permission) {
    _permission = permission;
    _refresh();
}

void PermissionBanner::_refresh() {
    setVisible(_permission.has_value());
    // For camera the sentence is built from L::camera() and L::cameraPermissions(); with no
    // permission the text is emptied.
    _text->setText(_permission ? L::noAccessToTheWhatYou(whatOf(*_permission), settingOf(*_permission)) : QString());
    _settings->setLabel(L::navSettings());
    _close->setToolTip(L::callsHide());
    _close->setAccessibleName(L::callsHide());
}

} // namespace zuno

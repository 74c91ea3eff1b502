#pragma once

#include <QString>

// The programs that tests start as processes, by their built paths.
namespace zuno::testprograms {

QString outboxCrashChild();
QString attachmentCrashChild();
QString devserver();
QString client();
// The Qt Multimedia module the client loads on first use (screens/qt_multimedia_module.h).
QString qtMultimediaModule();
// The folder the e2e driver plugin is loaded from (QT_PLUGIN_PATH).
QString e2ePluginDir();
QString withKeyring();

} // namespace zuno::testprograms

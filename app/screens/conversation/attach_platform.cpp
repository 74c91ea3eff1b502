/*
 * Supplies the default functions behind the replaceable hooks of attaching: the file dialog and
 * its starting folder are written here, the composer, camera and previews are wired in as they
 * are. Callers share the one AttachPlatform that I() fills on first use, and reset() puts every
 * default back after a test has replaced some. Starting folders are cached per source apart from
 * that object, so reset() does not clear them.
 */
#include "screens/conversation/attach_platform.h"

#include "kit/file_pick.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_settings_pages.h"
#include "l10n/texts_sign_in.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace zuno {

namespace {

QString folderName(attach::PickSource source) {
    switch (source) {
    case attach::PickSource::photos:
        return QStringLiteral("Pictures");
    case attach::PickSource::videos:
        return QStringLiteral("Videos");
    case attach::PickSource::music:
        return QStringLiteral("Music");
    case attach::PickSource::documents:
        break;
    }
    return QStringLiteral("Documents");
}

// With USERPROFILE set to C:\\Users\\me and the photos source, C:\\Users\\me\\Pictures is returned
// if it is a directory. If it is not, a set HOME is returned as it stands, and the profile only
// after that. A subfolder of HOME is tried only when USERPROFILE is empty.
std::optional<QString> findInitialDirectory(attach::PickSource source) {
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty()) {
        const QString folder = QDir(profile).filePath(folderName(source));
        if (QFileInfo(folder).isDir())
            return QDir::toNativeSeparators(folder);
    }
    const QString home = qEnvironmentVariable("HOME");
    // Away from Windows the same folders sit in the home folder.
    if (profile.isEmpty() && !home.isEmpty()) {
        const QString folder = QDir(home).filePath(folderName(source));
        if (QFileInfo(folder).isDir())
            return folder;
    }
    if (!home.isEmpty())
        return home;
    if (!profile.isEmpty())
        return profile;
    return std::nullopt;
}

QString filterLabel(attach::FileType type) {
    switch (type) {
    case attach::FileType::images:
        return L::images();
    case attach::FileType::videos:
        return L::catVideos();
    case attach::FileType::audio:
        return L::audio();
    case attach::FileType::any:
        break;
    }
    return L::allFiles();
}

QCoro::Task<std::optional<QString>> pickWithDialog(QWidget* context, attach::FileType type,
                                                   std::optional<QString> folder) {
    // These end up in Qt's filter form, a label followed by patterns in brackets with spaces
    // between them. An empty list stands for no restriction and becomes (*).
    const QStringList patterns = attach::filterPatterns(type);
    kit::FilePickOptions options{
        .title = L::attach(),
        .objectName = QStringLiteral("attachFileDialog"),
        .nameFilter = filterLabel(type) + QStringLiteral(" (") +
                      (patterns.isEmpty() ? QStringLiteral("*") : patterns.join(u' ')) + u')',
        .directory = std::move(folder)};
    auto picking = kit::pickExistingFile(context, std::move(options));
    co_return co_await std::move(picking);
}

// A search that found nothing is stored as well, so a folder created later goes unnoticed until
// the process restarts.
std::optional<QString> cachedInitialDirectory(attach::PickSource source) {
    static std::map<attach::PickSource, std::optional<QString>> found;
    auto it = found.find(source);
    if (it == found.end())
        it = found.emplace(source, findInitialDirectory(source)).first;
    return it->second;
}

} // namespace

std::optional<QString> initialDirectoryFor(attach::PickSource source) { return cachedInitialDirectory(source); }

AttachPlatform& AttachPlatform::I() {
    static AttachPlatform platform = [] {
        AttachPlatform p;
        p.reset();
        return p;
    }();
    return platform;
}

void AttachPlatform::reset() {
    pickFile = pickWithDialog;
    initialDirectory = initialDirectoryFor;
    composeMedia = openMediaComposer;
    takePhoto = CameraCaptureScreen::capture;
    previewFromFile = attachPreviewFromFile;
    previewFromBytes = attachPreviewFromBytes;
}

} // namespace zuno

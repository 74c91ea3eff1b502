/*
 * Opens an attachment in another program, or offers to save a copy when that is refused or fails.
 * openReceivedDocument downloads first and openLocalFileWithSystem describes a local file as an
 * attachment; both lead to openLocalDocument, which settles the name, turns away files that may
 * run code, makes a named copy and hands it to DocumentSystem. These are coroutines and the page
 * can vanish while they wait, so it is held in a QPointer and tested again afterwards.
 */
#include "ui/media/document_open.h"

#include "core/errors.h"
#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/file_pick.h"
#include "kit/navigator.h"
#include "l10n/texts_content.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "media/named_file.h"
#include "session/session.h"

#include <QDesktopServices>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

class DesktopDocuments final : public DocumentSystem {
public:
    bool openFile(const QString& path, const std::optional<QString>&) override {
        // The desktop picks the program by the file's name and content; the
        // name already ends in an extension of the declared media type.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool showInFolder(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
    QCoro::Task<std::optional<QString>> chooseSavePath(QWidget* context, QString suggestedName) override {
        kit::FilePickOptions options{.title = L::saveAs(), .objectName = QStringLiteral("saveDocumentDialog"),
                                     .nameFilter = {}, .directory = std::nullopt};
        auto picking = kit::pickSaveFile(context, std::move(options), suggestedName);
        co_return co_await std::move(picking);
    }
};

// Null means the built-in desktop implementation. The pointer is not owned: whoever sets it must
// keep it alive while it is in use, and can pass null to go back.
DocumentSystem* g_system = nullptr;

// Copies the cached file to where the user chose, whole or not at all. Empty on success.
QString saveCopy(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // QSaveFile writes to a temporary file and replaces the target in commit(), so the early
    // returns below leave an existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size())
            return out.errorString();
    // An empty read ends the loop at the end of the file and on a failure alike; without this
    // check a half-read file would be committed.
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    if (!out.commit())
        return out.errorString();
    return {};
}

// False means that the page is gone or the user chose no path; a failed copy throws instead, with
// the target's file name in front of the message.
QCoro::Task<bool> saveDocument(QPointer<QWidget> context, QString source, QString name) {
    if (!context)
        co_return false;
    auto choosing = DocumentSystem::I().chooseSavePath(context, name);
    const std::optional<QString> target = co_await std::move(choosing);
    if (!target)
        co_return false;
    // Runs on a pool thread, so it gets its own copies of both paths and touches no widget.
    QFuture<QString> copying = QtConcurrent::run(saveCopy, source, *target);
    const QString error = co_await std::move(copying);
    if (!error.isEmpty())
        throw StateError(QStringLiteral("%1: %2").arg(QFileInfo(*target).fileName(), error));
    co_return true;
}

QCoro::Task<std::any> ask(QWidget* context, QString title, QString text, bool offerOpenWith) {
    kit::DialogSpec spec{.title = title, .content = text, .objectName = QStringLiteral("documentOpenDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("documentOpenCancel")});
    if (offerOpenWith)
        spec.actions.push_back(
            {.label = L::openWith(), .objectName = QStringLiteral("documentOpenWith"), .value = QStringLiteral("open")});
    spec.actions.push_back({.label = L::save(), .objectName = QStringLiteral("documentSave"),
                            .variant = kit::ButtonVariant::filled, .value = QStringLiteral("save")});
    auto asking = kit::openDialog(context, std::move(spec));
    co_return co_await std::move(asking);
}

QString answerOf(const std::any& value) {
    // The pointer form yields null for an empty or differently typed value, where the other form
    // would throw. Cancel carries no value and so reads as an empty answer.
    const QString* text = std::any_cast<QString>(&value);
    return text ? *text : QString();
}

} // namespace

DocumentSystem& DocumentSystem::I() {
    static DesktopDocuments desktop;
    return g_system ? *g_system : desktop;
}

void DocumentSystem::setInstance(DocumentSystem* system) { g_system = system; }

// Without a navigator there is no page stack that could cover the widget, so the answer is true; a
// navigator with no top page gives false.
bool pageIsCurrent(const QWidget* context) {
    const kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav)
        return true;
    const QWidget* top = nav->top();
    return top && (top == context || top->isAncestorOf(context));
}

// True covers each way the user got at the file: opened, saved, or its folder shown. The ref and
// the attachment are taken by value because the coroutine may still run when the caller's own are
// gone.
QCoro::Task<bool> openLocalDocument(QWidget* contextWidget, MediaRef ref, v1::Attachment attachment) {
    const QPointer<QWidget> context(contextWidget);
    const QString fileId = QString::fromStdString(attachment.file_id());
    QString name = QString::fromStdString(attachment.name());
    if (name.isEmpty())
        name = QStringLiteral("zuno-") + fileId;
    QString mime = QString::fromStdString(attachment.mime());
    // Settled before the check below, so that the name judged is the one the named copy and the
    // save dialog get.
    name = openNameFor(name, mime);

    if (fileMayRunCode(ref.path(), name, mime)) {
        qCInfo(lcMedia) << "a received file that may run code was not opened";
        if (!context)
            co_return false;
        auto asking = ask(context, L::thisFileCanRunPrograms(),
                          L::documentMayRunCode(), false);
        const std::any answer = co_await std::move(asking);
        if (answerOf(answer) != QStringLiteral("save"))
            co_return false;
        auto saving = saveDocument(context, ref.path(), name);
        co_return co_await std::move(saving);
    }

    NamedFiles files;
    auto naming = files.namedFileForOpen(ref.path(), name, fileId);
    const QString path = co_await std::move(naming);
    if (!context)
        co_return false;
    const std::optional<QString> type =
        mime.isEmpty() || mime == QStringLiteral("application/octet-stream") ? std::nullopt : std::optional(mime);
    if (DocumentSystem::I().openFile(path, type))
        co_return true;
    auto asking = ask(context, L::couldNotOpen(), L::noAppOnThisDeviceHandles(), true);
    const std::any answer = co_await std::move(asking);
    const QString choice = answerOf(answer);
    // This answer opens the folder of the named copy, while saving below reads from ref.path().
    if (choice == QStringLiteral("open"))
        co_return DocumentSystem::I().showInFolder(path);
    if (choice == QStringLiteral("save")) {
        auto saving = saveDocument(context, ref.path(), name);
        co_return co_await std::move(saving);
    }
    co_return false;
}

QCoro::Task<bool> openReceivedDocument(QWidget* contextWidget, ZunoSession& session, v1::Attachment attachment) {
    const QPointer<QWidget> context(contextWidget);
    std::function<void()> reporter = session.mediaOpenReporter(attachment);
    auto downloading = session.downloadAttachment(attachment);
    const QString path = co_await std::move(downloading);
    // A download can take long; if the user has moved on meanwhile, no program or dialog comes up
    // over another page.
    if (!context || !context->isVisible() || !pageIsCurrent(context))
        co_return false;
    auto opening = openLocalDocument(context, MediaRef(path), attachment);
    const bool opened = co_await std::move(opening);
    if (opened && reporter)
        reporter();
    co_return opened;
}

QCoro::Task<bool> openLocalFileWithSystem(QWidget* context, QString path) {
    // Keyed by the path, so two local files of one name never share a private copy.
    v1::Attachment attachment;
    const QFileInfo info(path);
    attachment.set_name(info.fileName().toStdString());
    // Worked out from the file itself, since a local file brings no declared type. It then goes
    // through the same code check as a received one.
    attachment.set_mime(QMimeDatabase().mimeTypeForFile(info).name().toStdString());
    attachment.set_file_id(
        QCryptographicHash::hash(info.absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex(16).toStdString());
    auto opening = openLocalDocument(context, MediaRef(path), std::move(attachment));
    co_return co_await std::move(opening);
}

} // namespace zuno

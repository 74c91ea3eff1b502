#pragma once

#include "media/media_ref.h"

#include "zuno/v1/model.pb.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zuno {

class ZunoSession;

// What opening a document needs of the desktop; tests put a fake in its place.
class DocumentSystem {
public:
    virtual ~DocumentSystem() = default;
    // The system's default program for the file; false when none took it.
    virtual bool openFile(const QString& path, const std::optional<QString>& mime) = 0;
    // "Open with…": the file shown in the file manager, where the user picks a program.
    virtual bool showInFolder(const QString& path) = 0;
    // The save dialog; none when the user chose no destination.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QWidget* context, QString suggestedName) = 0;

    static DocumentSystem& I();
    // nullptr puts the real one back.
    static void setInstance(DocumentSystem* system);
};

// The one way the app hands a received document to another program. Downloads
// the attachment (a running download is shared), then opens a private copy of
// it under its own (made safe) name; a file that may run code is never opened
// but offered for saving, and a type no program takes offers "Open with…" and
// Save. True when the file was opened, shown or saved; one media open is
// recorded then. Fails with the download's or the copy's error. Nothing is
// opened once `context` is gone or its page is covered by another.
QCoro::Task<bool> openReceivedDocument(QWidget* context, ZunoSession& session, v1::Attachment attachment);

// The same for a file that is already local.
QCoro::Task<bool> openLocalDocument(QWidget* context, MediaRef ref, v1::Attachment attachment);

// A local file without its message (the viewer's copy): named and typed from
// the file itself, then opened as above.
QCoro::Task<bool> openLocalFileWithSystem(QWidget* context, QString path);

// Whether the page holding `context` is the top page of its navigator (or it has none).
bool pageIsCurrent(const QWidget* context);

} // namespace zuno

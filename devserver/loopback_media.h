#pragma once

// The development server's media store: the upload negotiation (uploadFile,
// verifiedMedia, status and completion of multipart uploads, abort) and the
// bytes themselves, which travel over a small streaming HTTP listener on
// 127.0.0.1 of its own (PUT of a whole blob or of numbered parts, GET of a
// stored blob). Bodies go straight to files in the store's folder and back, so
// a 100 MB blob never sits in memory on either side.
//
// Negotiation: with an operation id the upload is verified: "upload" (single
// PUT below multipartFrom blob bytes, else parts of partSize), then the finish
// with the content key: the server opens the blob with it, checks the declared
// SHA-256 of the plaintext and answers "ready" with the key. The same operation
// again finds its record ("upload" with uploadReceived, only the missing parts,
// or "ready"). A blob already stored under the same digest and size is not sent
// again: the server answers "prove" with a 32-byte challenge and takes an HMAC
// of the plaintext under it instead. Without an operation id: one PUT, final.
// Stored files expire after `lifetime` of core::Clock time.
#include "zuno/v1/media.pb.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class PausingAccept;

class LoopbackMediaStore : public QObject {
    Q_OBJECT
public:
    // `folder` empty: a temporary folder of its own.
    explicit LoopbackMediaStore(QString folder = {}, QObject* parent = nullptr);
    ~LoopbackMediaStore() override;

    QString folder() const { return _folder; }
    // Keeps the bytes in `path` from now on (the program's data folder); before any upload.
    void setFolder(const QString& path);
    quint16 port() const;

    // ---- knobs ----
    qint64 multipartFrom = 10LL * 1024 * 1024; // blob bytes from which uploads go in parts
    qint32 partSize = 8 * 1024 * 1024;
    int waitsBeforeUpload = 0; // "wait" answers to a new upload before "upload"
    int waitsBeforeReady = 0;  // "wait" answers to a finish before it is checked
    qint32 retryAfterMs = 100;
    qint64 lifetimeMs = 30LL * 24 * 3600 * 1000;
    bool dedupByProof = true;
    // The next `times` PUTs (whole blobs or parts) are answered 500 once their body arrived.
    int failPuts = 0;
    // Answer 500 to the PUT of this part number only (once), after its body arrived.
    std::optional<int> failPart;
    struct Tamper {
        std::optional<qint64> flipByteAt;
        std::optional<qint64> cutAt;       // the body ends there (the connection closes)
        std::optional<qint64> announce;    // this Content-Length instead of the real one
        qint64 padBytes = 0;               // extra bytes after the blob
        bool closeDelimited = false;       // no Content-Length: the body ends when the connection closes
    };
    std::map<QString, Tamper> tamper; // by file id, applied to every GET

    // ---- what happened ----
    int puts = 0;                         // PUT bodies taken (any outcome)
    std::vector<std::pair<QString, int>> partPuts; // (file id, part number) of every part PUT answered 200
    qint64 bytesReceived = 0;
    qint64 bytesSent = 0; // GET body bytes handed to the socket
    std::optional<QString> fileIdOf(const QString& operationId) const;
    bool isReady(const QString& fileId) const;
    QByteArray storedBytes(const QString& fileId) const; // the blob as stored (tests)

    // ---- the protocol ----
    zuno::v1::FileUpload requestUpload(qint64 accountId, const zuno::v1::UploadFileRequest& request);
    zuno::v1::FileUpload verifiedMedia(qint64 accountId, const zuno::v1::VerifiedMediaRequest& request);
    zuno::v1::MediaUploadStatus status(qint64 accountId, const QString& fileId, bool complete);
    void abort(qint64 accountId, const QString& resumeKey);
    // A stored file's download address, none when unknown; `expired` says why.
    std::optional<QUrl> downloadUrl(const QString& fileId, bool* expired = nullptr) const;
    bool ownedBy(const QString& fileId, qint64 accountId) const;
    std::optional<zuno::v1::FileDownload> describe(const QString& fileId) const;
    void expireDue();
    // Keeps `bytes` as a finished public file of `owner` (seeded pictures); its file id.
    QString storePublic(qint64 owner, const QByteArray& bytes, const QString& mime);

    // What outlives the process: the records (bytes stay in the folder).
    QJsonObject toJson() const;
    void restore(const QJsonObject& json);

private:
    struct Upload;
    struct Conn;
    Upload* _find(qint64 accountId, const QString& fileId);
    const Upload* _find(const QString& fileId) const;
    zuno::v1::FileUpload _reply(Upload& u);
    bool _complete(const Upload& u) const;
    bool _assemble(Upload& u);
    qint64 _acknowledged(const Upload& u, int* nextPart) const;
    QString _blobPath(const QString& fileId) const;
    QString _partPath(const QString& fileId, int part) const;
    QString _newToken() const;
    void _dropBytes(Upload& u);
    void _onConnection(QTcpSocket* socket);
    void _onData(QTcpSocket* socket);
    void _beginRequest(QTcpSocket* socket, Conn& conn);
    void _endPut(QTcpSocket* socket, Conn& conn);
    void _pumpGet(QTcpSocket* socket);
    void _answer(QTcpSocket* socket, int status, const QByteArray& body = {});

    std::unique_ptr<QTemporaryDir> _ownFolder;
    QString _folder;
    QTcpServer* _tcp = nullptr;
    std::unique_ptr<PausingAccept> _accept;
    std::map<QString, std::unique_ptr<Upload>> _uploads; // by file id
    std::map<QTcpSocket*, std::unique_ptr<Conn>> _conns;
};

} // namespace testsupport

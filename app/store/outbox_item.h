#pragma once

#include "core/local_iso.h"

#include "zuno/v1/model.pb.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zuno {

using OrderedJson = nlohmann::ordered_json;

// The local file of a media message before its upload.
struct PendingMedia {
    QString localPath; // handle of the copy in the pending-media store
    QString name;
    QString mime;
    qint64 size = 0;
    int width = 0;
    int height = 0;
    int durationMs = 0;
    QList<int> waveform;
    QByteArray thumb;

    OrderedJson toJson() const;
    // Throws DecodeError for an object that cannot be read.
    static PendingMedia fromJson(const OrderedJson& json);

    bool operator==(const PendingMedia&) const = default;
};

// One message the server has not accepted yet.
struct OutboxItem {
    QString clientMsgId;
    qint64 chatId = 0;
    QString text;
    QDateTime createdAt; // local time; unsent rows are ordered by it
    std::optional<qint64> replyToSeq;
    v1::MessageKind kind = v1::MESSAGE_KIND_TEXT;
    std::optional<v1::Attachment> attachment;
    std::optional<PendingMedia> pendingMedia;
    QString mediaOperationId; // set once the resumable upload is prepared
    std::vector<v1::Entity> entities;

    bool waitingForUpload() const { return pendingMedia && !attachment; }

    // The item as it is sent once its file is uploaded.
    OutboxItem withAttachment(const v1::Attachment& uploaded) const;

    // The attachment key is written as it stands; the store seals it before writing.
    OrderedJson toJson() const;
    // Throws DecodeError for an entry that cannot be read.
    static OutboxItem fromJson(const OrderedJson& json);

    bool operator==(const OutboxItem& other) const;
};

OrderedJson entityToJson(const v1::Entity& entity);
v1::Entity entityFromJson(const OrderedJson& json);

} // namespace zuno

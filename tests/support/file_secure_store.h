#pragma once

#include "core/secure_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace testsupport {

// The OS secret store stands in as one JSON file, so a second process finds
// what the first one sealed. Test-only: real secrets never go to a plain file.
class FileSecureStore final : public core::SecureStore {
public:
    explicit FileSecureStore(QString path) : _path(std::move(path)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        const QJsonObject all = _load();
        if (!all.contains(key))
            co_return std::nullopt;
        co_return all.value(key).toString();
    }
    QCoro::Task<> write(QString key, QString value) override {
        QJsonObject all = _load();
        all.insert(key, value);
        _save(all);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        QJsonObject all = _load();
        all.remove(key);
        _save(all);
        co_return;
    }

private:
    QJsonObject _load() const {
        QFile f(_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    void _save(const QJsonObject& all) const {
        QSaveFile f(_path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(all).toJson()) < 0 || !f.commit())
            throw core::SecureStoreError("secret file not written");
    }
    QString _path;
};

} // namespace testsupport

#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace core {

// The key-value preferences store: strings, integers, booleans, string lists.
// Reads give nullopt for a missing key or a value of another shape; writes are
// flushed at once and report whether they reached the disk.
class Preferences {
public:
    explicit Preferences(const QString& iniPath);
    ~Preferences();

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setBool(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    bool contains(const QString& key) const;
    QStringList keys() const;
    QString path() const;

    // The app's store lives in the per-user application-support directory.
    static QString defaultPath();
    static Preferences& I();
    // nullptr puts the app's own store back.
    static void setInstance(Preferences* prefs);

private:
    bool _commit();
    std::unique_ptr<QSettings> _settings;
};

} // namespace core

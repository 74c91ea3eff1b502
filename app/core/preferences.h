#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace core {

// The key-value preferences store: strings, integers, booleans, string lists.
// Reads give nullopt for a missing key or a value of another shape; writes are
// flushed at once and report whether they reached the disk. A refused write
// stays in memory and goes out with the next one. The file is the user's alone.
class Preferences {
public:
    // An empty path gives a store that refuses every write.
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
    // Several lists in one write: the file holds all of them or, when refused, none.
    bool setStringLists(const std::vector<std::pair<QString, QStringList>>& values);
    bool remove(const QString& key);

    bool contains(const QString& key) const;
    QStringList keys() const;
    QString path() const;

    // The app's store in the per-user application-support directory; empty
    // (logged) when there is none to be had.
    static QString defaultPath();
    static Preferences& I();
    // nullptr puts the app's own store back.
    static void setInstance(Preferences* prefs);

private:
    bool _commit();
    // A QSettings whose write failed reports the failure for ever; a fresh one
    // carries what this process wrote so far. Made at the next write, since a
    // new QSettings tries to write its pending changes at once.
    void _reopen();
    QString _path;
    std::unique_ptr<QSettings> _settings;
    bool _refused = false;
};

// The per-user application-support directory, created owner-only when missing;
// nullopt when the platform has none or it cannot be created.
std::optional<QString> privateAppDataDir();

} // namespace core

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuno {

// What the user has typed into a creation wizard, kept for the life of the
// process and, but for the photo, in the preferences store, so that leaving
// the wizard or restarting the app loses nothing. One draft for channels, one
// for groups; they share no key.
class CommunityDraft {
public:
    static CommunityDraft& channel();
    static CommunityDraft& group();

    QString title;
    QString description;
    std::optional<QByteArray> avatar; // memory only
    QStringList selected;             // the chosen members' user names
    QString createKey;                // goes with every creation request until the draft is cleared
    QString address;
    bool isPublic = true;
    bool requestsRequired = false;

    QString prefix() const { return _prefix; }
    // Reads the stored fields; a missing key gives the default. The photo stays.
    void load();
    // Writes every stored field, first making the creation key when there is none.
    // False when the store refused a write.
    bool persistNonSecrets();
    // Back to the defaults, photo and creation key included, and the stored
    // keys removed. False when the store refused a removal.
    bool clear();

    // The stored keys, in the order they are written.
    QStringList keys() const;

    explicit CommunityDraft(QString prefix) : _prefix(std::move(prefix)) {}

private:
    QString _key(const char* suffix) const { return _prefix + QLatin1String(suffix); }
    QString _prefix;
};

} // namespace zuno

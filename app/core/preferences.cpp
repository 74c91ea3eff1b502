/*
 * Keeps typed preferences in an INI file through QSettings, with integers and booleans held as
 * text and lists as one tagged string. Each setter changes the QSettings in memory and then calls
 * _commit, which syncs and notes a refusal in _refused; the next commit sees that flag and
 * rebuilds the QSettings through _reopen before it syncs. I() hands out the app's own store unless
 * setInstance has put another in its place.
 */
#include "core/preferences.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {
Preferences* g_override = nullptr;

// Lists are stored with a marker prefix so a one-element list never reads back as a string.
constexpr QStringView kListTag = u"\x01list:";

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool othersMayAccess(const QString& path) { return (QFile::permissions(path) & kOthers) != 0; }

// Writes the tag, then each item as its length in UTF-16 units, a colon and the text: "a" and "bc"
// become the tag and 1:a2:bc. An empty list is the tag alone, so it reads back as an empty list
// and not as a missing key.
QString encodeList(const QStringList& value) {
    QString s = kListTag.toString();
    for (const QString& item : value) {
        s += QString::number(item.size());
        s += u':';
        s += item;
    }
    return s;
}

// Tokens, sealed or not, and unsent text live in this file: nobody else reads it.
// Created owner-only, so there is no moment when it is readable by others;
// QSaveFile keeps the mode of the file it replaces.
void makeOwnerOnly(const QString& path) {
    if (path.isEmpty())
        return;
    if (QFile::exists(path)) {
        if (othersMayAccess(path))
            QFile::setPermissions(path, kOwnerOnlyFile);
        return;
    }
    // O_EXCL makes the open fail if the file has appeared since the check above, and 0600 sets the
    // mode at creation.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}
} // namespace

Preferences::Preferences(const QString& iniPath)
    : _path(iniPath), _settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    makeOwnerOnly(_path);
}

Preferences::~Preferences() = default;

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    QString s = v.toString();
    if (s.startsWith(kListTag))
        return std::nullopt;
    return s;
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Integers are stored as text, so a value fresh in memory and one read from the file parse
    // alike; text that is no number or does not fit 64 bits gives nullopt.
    const qint64 n = v.toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString();
    if (s == u"true")
        return true;
    if (s == u"false")
        return false;
    return std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString s = v.toString();
    if (!s.startsWith(kListTag))
        return std::nullopt;
    QStringList out;
    // Items are length-prefixed, so any text (commas, line breaks) survives.
    qsizetype pos = kListTag.size();
    // The tag is six units long, so 1:a2:bc starts at 6: the colon at 7 gives length 1, the item
    // sits at 8 and pos moves to 9. The second item ends at 13, which is the size, and the loop
    // stops.
    while (pos < s.size()) {
        const qsizetype colon = s.indexOf(u':', pos);
        if (colon < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype len = QStringView(s).mid(pos, colon - pos).toLongLong(&ok);
        // A length that runs past the end rejects the whole list; a partial one is not returned.
        if (!ok || len < 0 || colon + 1 + len > s.size())
            return std::nullopt;
        out.append(s.mid(colon + 1, len));
        pos = colon + 1 + len;
    }
    return out;
}

bool Preferences::setString(const QString& key, const QString& value) {
    _settings->setValue(key, value);
    return _commit();
}

bool Preferences::setInt(const QString& key, qint64 value) {
    _settings->setValue(key, QString::number(value));
    return _commit();
}

bool Preferences::setBool(const QString& key, bool value) {
    _settings->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    return _commit();
}

bool Preferences::setStringList(const QString& key, const QStringList& value) {
    _settings->setValue(key, encodeList(value));
    return _commit();
}

bool Preferences::setStringLists(const std::vector<std::pair<QString, QStringList>>& values) {
    for (const auto& [key, value] : values)
        _settings->setValue(key, encodeList(value));
    return _commit();
}

bool Preferences::remove(const QString& key) {
    _settings->remove(key);
    return _commit();
}

bool Preferences::contains(const QString& key) const { return _settings->contains(key); }

QStringList Preferences::keys() const { return _settings->allKeys(); }

QString Preferences::path() const { return _path; }

bool Preferences::_commit() {
    if (_path.isEmpty())
        return false;
    // The setter has already put its change into the old QSettings, so the copy that _reopen takes
    // carries it too.
    if (_refused)
        _reopen();
    _settings->sync();
    _refused = _settings->status() != QSettings::NoError;
    if (_refused) {
        qCWarning(zuno::lcSession) << "preferences write refused; kept in memory for the next write";
        return false;
    }
    makeOwnerOnly(_path);
    return true;
}

void Preferences::_reopen() {
    QHash<QString, QVariant> current;
    for (const QString& key : _settings->allKeys())
        current.insert(key, _settings->value(key));
    // QSettings objects on the same path share their data within a process, so the old one is let
    // go before the new one is made.
    _settings.reset();
    _settings = std::make_unique<QSettings>(_path, QSettings::IniFormat);
    // A key that the file still has but memory lacks was removed while the write was refused;
    // without this loop it would come back.
    for (const QString& key : _settings->allKeys()) {
        if (!current.contains(key))
            _settings->remove(key);
    }
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        _settings->setValue(it.key(), it.value());
}

// A folder that others may access is narrowed to the owner, and given up if that fails:
// defaultPath then returns an empty path and the store refuses every write.
std::optional<QString> privateAppDataDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return std::nullopt;
    // The account databases and the preferences file live here.
    if (othersMayAccess(dir) && !QFile::setPermissions(dir, kOwnerOnlyDir))
        return std::nullopt;
    return dir;
}

QString Preferences::defaultPath() {
    const auto dir = privateAppDataDir();
    if (!dir) {
        // Never the shared temporary folder: this file holds sealed tokens and unsent text.
        qCWarning(zuno::lcSession) << "no application data folder; preferences will not be kept";
        return QString();
    }
    return *dir + QStringLiteral("/preferences.ini");
}

Preferences& Preferences::I() {
    // Tested before the static below, so while a replacement is set this call does not open the
    // app's own file.
    if (g_override)
        return *g_override;
    static Preferences app(defaultPath());
    return app;
}

void Preferences::setInstance(Preferences* prefs) { g_override = prefs; }

} // namespace core

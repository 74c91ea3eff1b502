#include "core/preferences.h"

#include <QDir>
#include <QStandardPaths>

namespace core {

namespace {
Preferences* g_override = nullptr;

// Lists are stored with a marker prefix so a one-element list never reads back as a string.
constexpr QStringView kListTag = u"\x01list:";
} // namespace

Preferences::Preferences(const QString& iniPath)
    : _settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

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
    while (pos < s.size()) {
        const qsizetype colon = s.indexOf(u':', pos);
        if (colon < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype len = QStringView(s).mid(pos, colon - pos).toLongLong(&ok);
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
    QString s = kListTag.toString();
    for (const QString& item : value) {
        s += QString::number(item.size());
        s += u':';
        s += item;
    }
    _settings->setValue(key, s);
    return _commit();
}

bool Preferences::remove(const QString& key) {
    _settings->remove(key);
    return _commit();
}

bool Preferences::contains(const QString& key) const { return _settings->contains(key); }

QStringList Preferences::keys() const { return _settings->allKeys(); }

QString Preferences::path() const { return _settings->fileName(); }

bool Preferences::_commit() {
    _settings->sync();
    return _settings->status() == QSettings::NoError;
}

QString Preferences::defaultPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir + QStringLiteral("/preferences.ini");
}

Preferences& Preferences::I() {
    if (g_override)
        return *g_override;
    static Preferences app(defaultPath());
    return app;
}

void Preferences::setInstance(Preferences* prefs) { g_override = prefs; }

} // namespace core

/*
 * Keeps typed preferences in one JSON file shared with other processes, with an in-memory copy
 * serving every read. Each change takes a lock file, re-reads the file so other processes' edits
 * survive, applies the edit, rewrites the file by an atomic save and then replaces the memory
 * copy. Reads check the stored type; a wrong type, a damaged file, a lock held too long or a
 * failed write throws PreferencesException.
 */
#include "services/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <memory>

// On disk: {"key": {"string": "…"}, "n": {"int": "42"}, "r": {"double": 2.0}, "b": {"bool": true}}.
// Integers are written as digits in a text so that 64-bit values survive the JSON reader.

using namespace Qt::StringLiterals;

namespace {

// Another process holds the lock only for the moment of one write; a dead holder is noticed at once.
constexpr int lockWaitMs = 5000;

std::unique_ptr<PreferencesStore> &slot()
{
    // reopenAt replaces the store held here, so callers fetch instance() again after a reopen
    // rather than keep an earlier reference.
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

QString defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("VANTRY_PREFERENCES_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.json"_s;
}

QVariant decodeEntry(const QString &key, const QJsonValue &entry, const QString &path)
{
    const auto damaged = [&] {
        return PreferencesException(u"Preferences file is damaged (key \""_s + key + u"\"): "_s + path);
    };
    const QJsonObject o = entry.toObject();
    // Each entry must be an object with exactly one type key; any other shape, or a value of the
    // wrong JSON kind, is damage.
    if (!entry.isObject() || o.size() != 1)
        throw damaged();
    const QString type = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (type == u"string" && v.isString())
        return v.toString();
    if (type == u"bool" && v.isBool())
        return v.toBool();
    if (type == u"double" && v.isDouble())
        return v.toDouble();
    // "42" becomes the qint64 42; "4.2" or "" fails the conversion and falls through to the throw.
    if (type == u"int" && v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    throw damaged();
}

// The folder of the file; one the store creates is its owner's alone. An existing one is left as it is.
void makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    // parent equals folder only at a root, where nothing lies above; the parents get default
    // rights, and only the last folder gets owner-only rights.
    if (parent != folder)
        QDir().mkpath(parent);
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

PreferencesStore &PreferencesStore::instance()
{
    auto &store = slot();
    // Built on first use; the constructor reads the file, so a damaged file throws from this first
    // call.
    if (!store)
        store = std::make_unique<PreferencesStore>(defaultPath());
    return *store;
}

void PreferencesStore::reopenAt(const QString &path)
{
    // An empty path means the default location again.
    slot() = std::make_unique<PreferencesStore>(path.isEmpty() ? defaultPath() : path);
}

PreferencesStore::PreferencesStore(QString filePath) : _filePath(std::move(filePath))
{
    _values = read();
}

PreferencesStore::Values PreferencesStore::read() const
{
    // A writer replaces the file by renaming a complete one over it: no lock is needed to read it whole.
    Values values;
    QFile file(_filePath);
    // A missing file is an empty store, not an error.
    if (!file.exists())
        return values;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesException(u"Cannot read the preferences file: "_s + _filePath);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Any parse error or a root that is not an object throws; no partial values are kept.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw PreferencesException(u"Preferences file is damaged: "_s + _filePath);
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it)
        values.insert(it.key(), decodeEntry(it.key(), it.value(), _filePath));
    return values;
}

void PreferencesStore::write(const Values &values) const
{
    QJsonObject root;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QVariant &v = it.value();
        // Only these four types can be present: read gives QString, bool, double or qint64, and
        // each setter inserts one of them.
        switch (v.metaType().id()) {
        case QMetaType::QString: root.insert(it.key(), QJsonObject{{u"string"_s, v.toString()}}); break;
        case QMetaType::LongLong: root.insert(it.key(), QJsonObject{{u"int"_s, QString::number(v.toLongLong())}}); break;
        case QMetaType::Double: root.insert(it.key(), QJsonObject{{u"double"_s, v.toDouble()}}); break;
        case QMetaType::Bool: root.insert(it.key(), QJsonObject{{u"bool"_s, v.toBool()}}); break;
        default: Q_UNREACHABLE();
        }
    }
    QSaveFile file(_filePath);
    bool written = file.open(QIODevice::WriteOnly);
#ifdef Q_OS_UNIX
    // The new file replaces the old one: it gets these rights whatever the umask or the old file had.
    written = written && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
#endif
    // commit puts the complete temporary file in place of the old one; on any failure the old file
    // stays as it was and the error is thrown.
    written = written && file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
    if (!written)
        throw PreferencesException(u"Cannot write the preferences file: "_s + _filePath);
}

void PreferencesStore::change(const std::function<bool(Values &)> &edit)
{
    // Created before the lock, which lives beside the file in the same folder.
    makeFolder(QFileInfo(_filePath).absolutePath());
    QLockFile lock(_filePath + u".lock"_s);
    if (!lock.tryLock(lockWaitMs))
        throw PreferencesException(u"The preferences file is locked by another process: "_s + _filePath);
    // Re-read under the lock so a value another process wrote since this store loaded is kept, not
    // overwritten by the memory copy.
    Values values = read();
    if (edit(values))
        write(values);
    // Even when the edit changed nothing and no write happened, the memory copy takes the fresh
    // read, picking up other processes' writes.
    _values = std::move(values);
}

QVariant PreferencesStore::typedValue(const QString &key, QMetaType::Type type, const char *typeName) const
{
    const auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return {};
    // A key read as another type throws instead of converting, e.g. getInt on a key set by
    // setDouble.
    if (it->metaType().id() != type)
        throw PreferencesException(u"Preference \""_s + key + u"\" is not of type "_s + QLatin1StringView(typeName));
    return *it;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QVariant v = typedValue(key, QMetaType::QString, "String");
    return v.isValid() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QVariant v = typedValue(key, QMetaType::LongLong, "int");
    return v.isValid() ? std::optional(v.toLongLong()) : std::nullopt;
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    const QVariant v = typedValue(key, QMetaType::Double, "double");
    return v.isValid() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QVariant v = typedValue(key, QMetaType::Bool, "bool");
    return v.isValid() ? std::optional(v.toBool()) : std::nullopt;
}

bool PreferencesStore::containsKey(const QString &key) const
{
    return _values.contains(key);
}

QStringList PreferencesStore::keys() const
{
    return _values.keys();
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    // One string goes through setStrings and shares its single locked read-modify-write.
    setStrings({{key, value}});
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    change([&](Values &values) {
        values.insert(key, QVariant::fromValue(value));
        return true;
    });
}

void PreferencesStore::setBool(const QString &key, bool value)
{
    change([&](Values &values) {
        values.insert(key, value);
        return true;
    });
}

void PreferencesStore::setDouble(const QString &key, double value)
{
    // NaN and infinities are refused before anything is locked, since JSON cannot hold them.
    if (!std::isfinite(value))
        throw PreferencesException(u"Preference \""_s + key + u"\" must be a finite number"_s);
    change([&](Values &values) {
        values.insert(key, value);
        return true;
    });
}

void PreferencesStore::setStrings(const QList<std::pair<QString, QString>> &entries, const QStringList &removing)
{
    change([&](Values &values) {
        // Removals come before insertions, so a key both removed and set ends with the new value.
        for (const QString &key : removing)
            values.remove(key);
        for (const auto &[key, value] : entries)
            values.insert(key, value);
        return true;
    });
}

void PreferencesStore::remove(const QString &key)
{
    change([&](Values &values) { return values.remove(key) > 0; });
}

void PreferencesStore::remove(const QStringList &keys)
{
    change([&](Values &values) {
        bool removed = false;
        // removed stands on the right so every key is removed, not only those up to the first hit.
        for (const QString &key : keys)
            removed = values.remove(key) || removed;
        return removed;
    });
}

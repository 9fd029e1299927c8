#include "services/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <memory>

// On disk: {"key": {"string": "…"}, "n": {"int": "42"}, "r": {"double": 2.0}, "b": {"bool": true}}.
// Integers are written as digits in a text so that 64-bit values survive the JSON reader.

namespace {

std::unique_ptr<PreferencesStore> &slot()
{
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

QString defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("VANTRY_PREFERENCES_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/preferences.json");
}

QVariant decodeEntry(const QString &key, const QJsonValue &entry, const QString &path)
{
    const auto damaged = [&] {
        return PreferencesException(QStringLiteral("Preferences file is damaged (key \"") + key
                                    + QStringLiteral("\"): ") + path);
    };
    const QJsonObject o = entry.toObject();
    if (!entry.isObject() || o.size() != 1)
        throw damaged();
    const QString type = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (type == QLatin1String("string") && v.isString())
        return v.toString();
    if (type == QLatin1String("bool") && v.isBool())
        return v.toBool();
    if (type == QLatin1String("double") && v.isDouble())
        return v.toDouble();
    if (type == QLatin1String("int") && v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    throw damaged();
}

} // namespace

PreferencesStore &PreferencesStore::instance()
{
    auto &store = slot();
    if (!store)
        store = std::make_unique<PreferencesStore>(defaultPath());
    return *store;
}

void PreferencesStore::reopenAt(const QString &path)
{
    slot() = std::make_unique<PreferencesStore>(path.isEmpty() ? defaultPath() : path);
}

PreferencesStore::PreferencesStore(QString filePath) : _filePath(std::move(filePath))
{
    QFile file(_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesException(QStringLiteral("Cannot read the preferences file: ") + _filePath);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw PreferencesException(QStringLiteral("Preferences file is damaged: ") + _filePath);
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it)
        _values.insert(it.key(), decodeEntry(it.key(), it.value(), _filePath));
}

QVariant PreferencesStore::typedValue(const QString &key, QMetaType::Type type, const char *typeName) const
{
    const auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return {};
    if (it->metaType().id() != type)
        throw PreferencesException(QStringLiteral("Preference \"") + key + QStringLiteral("\" is not of type ")
                                   + QLatin1String(typeName));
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

void PreferencesStore::setString(const QString &key, const QString &value) { put(key, value); }
void PreferencesStore::setInt(const QString &key, qint64 value) { put(key, QVariant::fromValue(value)); }
void PreferencesStore::setBool(const QString &key, bool value) { put(key, value); }

void PreferencesStore::setDouble(const QString &key, double value)
{
    if (!std::isfinite(value))
        throw PreferencesException(QStringLiteral("Preference \"") + key + QStringLiteral("\" must be a finite number"));
    put(key, value);
}

void PreferencesStore::put(const QString &key, QVariant value)
{
    const auto old = _values.value(key);
    _values.insert(key, std::move(value));
    try {
        save();
    } catch (...) {
        if (old.isValid())
            _values.insert(key, old);
        else
            _values.remove(key);
        throw;
    }
}

void PreferencesStore::remove(const QString &key)
{
    const auto it = _values.find(key);
    if (it == _values.end())
        return;
    const QVariant old = *it;
    _values.erase(it);
    try {
        save();
    } catch (...) {
        _values.insert(key, old);
        throw;
    }
}

void PreferencesStore::save() const
{
    QJsonObject root;
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) {
        const QVariant &v = it.value();
        switch (v.metaType().id()) {
        case QMetaType::QString: root.insert(it.key(), QJsonObject{{QStringLiteral("string"), v.toString()}}); break;
        case QMetaType::LongLong: root.insert(it.key(), QJsonObject{{QStringLiteral("int"), QString::number(v.toLongLong())}}); break;
        case QMetaType::Double: root.insert(it.key(), QJsonObject{{QStringLiteral("double"), v.toDouble()}}); break;
        case QMetaType::Bool: root.insert(it.key(), QJsonObject{{QStringLiteral("bool"), v.toBool()}}); break;
        default: Q_UNREACHABLE();
        }
    }
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        throw PreferencesException(QStringLiteral("Cannot write the preferences file: ") + _filePath);
}

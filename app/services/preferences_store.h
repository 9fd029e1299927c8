#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

// A failure of the preferences store: a damaged file, a failed write or a value of the wrong type.
class PreferencesException : public std::runtime_error
{
public:
    explicit PreferencesException(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The app's one key-value store of plain (never secret) values: texts, integers, reals and booleans.
// Kept in a JSON file, rewritten atomically at every change. Integer and real stay apart on disk.
class PreferencesStore
{
public:
    // The process-wide store, opened on first use from the platform's app-data folder (or from
    // the file named by VANTRY_PREFERENCES_FILE). Throws PreferencesException when the file is damaged.
    static PreferencesStore &instance();

    // Tests: reopen the process-wide store on another file (or the default one with an empty path).
    static void reopenAt(const QString &path);

    explicit PreferencesStore(QString filePath); // throws PreferencesException on a damaged file

    const QString &filePath() const { return _filePath; }

    // Readers give none when the key is absent and throw when it holds another type.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList keys() const;

    // Writers persist before they return and throw PreferencesException when the file cannot be written.
    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);

private:
    QVariant typedValue(const QString &key, QMetaType::Type type, const char *typeName) const;
    void put(const QString &key, QVariant value);
    void save() const;

    QString _filePath;
    QHash<QString, QVariant> _values;
};

#pragma once

#include "models/errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

// A failure of the preferences store: a damaged file, a failed write or a value of the wrong type.
class PreferencesException : public AppError
{
public:
    using AppError::AppError;
};

// The app's one key-value store of plain (never secret) values: texts, integers, reals and booleans.
// Kept in a JSON file, rewritten atomically at every change. Integer and real stay apart on disk.
// Several processes may share the file: every write takes a lock file, reads the file afresh and
// changes only its own keys, so that no process drops what another one wrote. On Linux the file is
// readable by its owner only (0600), in a folder of its own (0700) when the store creates it.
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

    // Writers persist before they return and throw PreferencesException when the file cannot be
    // written; the store then holds what it held before.
    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);
    // Several keys in one write (none when no key was there).
    void remove(const QStringList &keys);
    // Several texts in one write, and keys removed in the same write: all of it is stored, or none.
    void setStrings(const QList<std::pair<QString, QString>> &entries, const QStringList &removing = {});

private:
    using Values = QHash<QString, QVariant>;

    QVariant typedValue(const QString &key, QMetaType::Type type, const char *typeName) const;
    // Under the lock: the file as it is now, edited, written back when the edit changed it.
    void change(const std::function<bool(Values &)> &edit);
    Values read() const;
    void write(const Values &values) const;

    QString _filePath;
    Values _values;
};

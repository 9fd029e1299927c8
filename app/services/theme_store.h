#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

enum class ThemeMode { system, light, dark };

QString toString(ThemeMode mode); // "ThemeMode.system", "ThemeMode.light", "ThemeMode.dark"

// The theme mode from "app_theme_mode" (0 system, 1 light, 2 dark). Nothing in the app writes it.
class ThemeStore : public QObject
{
    Q_OBJECT

public:
    static ThemeStore &instance();

    ThemeMode mode() const { return _mode; }

    // Absent key: nothing changes, no notification. A stored index outside 0..2 throws
    // RangeError, a stored value that is not an integer PreferencesException; mode stays.
    QCoro::Task<void> init();

Q_SIGNALS:
    void changed();

private:
    ThemeStore() = default;

    ThemeMode _mode = ThemeMode::system;
};

#include "services/theme_store.h"
#include "models/errors.h"
#include "services/preferences_store.h"

QString toString(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("ThemeMode.system");
    case ThemeMode::light: return QStringLiteral("ThemeMode.light");
    case ThemeMode::dark: return QStringLiteral("ThemeMode.dark");
    }
    return QString();
}

ThemeStore &ThemeStore::instance()
{
    static ThemeStore store;
    return store;
}

QCoro::Task<void> ThemeStore::init()
{
    const std::optional<qint64> stored = PreferencesStore::instance().getInt(QStringLiteral("app_theme_mode"));
    if (!stored)
        co_return;
    if (*stored < 0 || *stored > 2)
        throw RangeError(QStringLiteral("RangeError (app_theme_mode): Invalid value: Not in inclusive range 0..2: ")
                         + QString::number(*stored));
    _mode = static_cast<ThemeMode>(*stored);
    Q_EMIT changed();
}

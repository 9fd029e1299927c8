/*
 * Loads the stored theme mode index into the ThemeStore singleton and gives each mode a fixed text
 * name.
 */
#include "services/theme_store.h"
#include "models/errors.h"
#include "services/preferences_store.h"

using namespace Qt::StringLiterals;

QString toString(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return u"ThemeMode.system"_s;
    case ThemeMode::light: return u"ThemeMode.light"_s;
    case ThemeMode::dark: return u"ThemeMode.dark"_s;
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
    const std::optional<qint64> stored = PreferencesStore::instance().getInt(u"app_theme_mode"_s);
    if (!stored)
        co_return;
    if (*stored < 0 || *stored > 2)
        throw RangeError(u"RangeError (app_theme_mode): Invalid value: Not in inclusive range 0..2: "_s
                         + QString::number(*stored));
    // The enumerators are 0, 1 and 2 in declaration order, so the checked index maps directly.
    // changed is emitted only after a stored value is applied.
    _mode = static_cast<ThemeMode>(*stored);
    Q_EMIT changed();
}

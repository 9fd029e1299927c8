#include "temporary_preferences.h"

#include "services/preferences_store.h"

namespace TestSupport {

QString TemporaryPreferences::openFresh()
{
    const QString path = _dir.filePath(QStringLiteral("prefs-%1.json").arg(++_files));
    PreferencesStore::reopenAt(path);
    return path;
}

} // namespace TestSupport

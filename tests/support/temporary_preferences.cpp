/*
 * Reopens the preferences store on a numbered file, prefs-1.json then prefs-2.json, never reusing
 * a name.
 */
#include "temporary_preferences.h"

#include "services/preferences_store.h"

using namespace Qt::StringLiterals;

namespace TestSupport {

QString TemporaryPreferences::openFresh()
{
    const QString path = _dir.filePath(u"prefs-%1.json"_s.arg(++_files));
    PreferencesStore::reopenAt(path);
    return path;
}

} // namespace TestSupport

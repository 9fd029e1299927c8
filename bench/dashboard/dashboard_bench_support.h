#pragma once

// What the drive dashboard's benchmarks share: the environment and the app as a start prepares it,
// with stores of their own and the dashboard as the home screen, and a way into its state.
#include "gui_app_setup.h"
#include "in_memory_secure_storage.h"
#include "recording_url_launcher.h"
#include "temporary_preferences.h"

#include "screens/zuno/zuno_dashboard_page.h"
#include "screens/zuno/zuno_dashboard_page_state.h"

#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

struct ZunoDashboardPageTestAccess
{
    static ZunoDashboardPageState *state(ZunoDashboardPage *page) { return page->_state; }
};

namespace DashboardBench {

// Before the QApplication is made: the offscreen platform, the light theme, the app's fonts.
inline void prepareEnvironment()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1); // as the app's host does, before any thread starts
#endif
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZUNO_SYSTEM_THEME", "light");
    if (!qEnvironmentVariableIsSet("ZUNO_SOURCE_DIR"))
        qputenv("ZUNO_SOURCE_DIR", ZUNO_SOURCE_DIR);
}

// Once the QApplication exists, for as long as the benchmark runs.
class App
{
public:
    App()
    {
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        TestSupport::installRecordingUrlLauncher();
        TestSupport::setUpZunoApplication([] { return new ZunoDashboardPage; });
    }

private:
    TestSupport::TemporaryPreferences _preferences;
};

// The drive's password in a benchmark: any 24 letters.
inline QString password()
{
    QString text;
    for (int i = 0; i < 24; ++i)
        text += QChar(u'a' + (i * 7) % 26);
    return text;
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop for ms.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace DashboardBench

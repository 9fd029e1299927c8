/*
 * Tests the application's start-up routine end to end. Each test prepares preferences and secure
 * storage, runs bootstrap() to completion while capturing stderr, then checks the console lines
 * and the root widget the binding ends up holding. The test functions run in declaration order and
 * share process-wide state. The first start-up reads a truncated preferences file named by an
 * environment variable, and the flavour is configured only in the second test, so every later test
 * relies on it. A critical failure is recognised through a root widget with a known object name
 * and its label.
 */
#include "bootstrap.h"
#include "flavors.h"
#include "vantry_app.h"

#include "services/preferences_store.h"
#include "services/theme_store.h"

#include "console_capture.h"
#include "in_memory_secure_storage.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include <engine/binding.h>
#include <toolkit/theme.h>

#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using TestSupport::secureValues;

// Start-up runs against a real preferences file and an in-memory secure storage. The order of the
// functions matters: the first two run before any flavour configuration or preferences store exists.
class TestAppStartup : public QObject
{
    Q_OBJECT

private:
    // Runs one full start-up and returns only what was written to stderr during it. The capture
    // object lives for the whole call, so its text is read before it is destroyed.
    QString runBootstrap()
    {
        TestSupport::ConsoleCapture capture;
        // Blocks the test until the start-up coroutine has finished, so the console text and the
        // root widget are final when the checks run.
        QCoro::waitFor(bootstrap());
        return capture.stderrText();
    }

    // Saves a picture of the widget at a fixed 800 by 600 size for visual inspection.
    // processEvents lets the shown widget lay out and paint before grab() renders it. mkpath also
    // succeeds when the directory already exists, so repeated calls are fine.
    static void shoot(QWidget *w, const QString &name)
    {
        w->resize(800, 600);
        w->show();
        QCoreApplication::processEvents();
        QDir().mkpath(u"/tmp/shell-shots"_s);
        w->grab().save(u"/tmp/shell-shots/"_s + name + u".png"_s);
    }

    // Returns the message label's text only when the root widget is the critical error screen,
    // identified by its object name. With any other root, or none, it returns an empty string, so
    // a comparison fails with a readable value.
    static QString criticalText()
    {
        QWidget *root = engine::Binding::rootWidget();
        if (!root || root->objectName() != u"criticalStartupError")
            return {};
        return root->findChild<QLabel *>(u"criticalStartupErrorText"_s)->text();
    }

    // Owns the temporary preferences location shared by every test here; openFresh() starts a new
    // empty file within it.
    TestSupport::TemporaryPreferences _preferences;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QFile damaged(_preferences.filePath(u"damaged.json"_s));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The JSON stops in the middle of a value, so the preferences file cannot be parsed.
        damaged.write("{\"user_id\": {\"int\": ");
        damaged.close();
        // Read only on the store's first use, which the first start-up below makes.
        qputenv("VANTRY_PREFERENCES_FILE", damaged.fileName().toUtf8());
        // Installed before any start-up, so login keys are kept in the map that secureValues()
        // exposes.
        TestSupport::installSecureStorage();
        tk::setAnimationsEnabled(false);
        // Fonts come from the source tree named by ZUNO_SOURCE_DIR, not from the machine's
        // installed fonts.
        tk::loadFontsFrom(qEnvironmentVariable("ZUNO_SOURCE_DIR") + u"/third_party/fonts"_s);
    }

    // Must run before any FlavorConfig::initialize call: instance() throws, and start-up has to
    // report that as its very first console line and show the critical screen with the same
    // message.
    void missingFlavourConfigurationStopsStartUp()
    {
        QVERIFY(!FlavorConfig::isInitialized());
        QVERIFY_THROWS_EXCEPTION(FlavorConfigException, FlavorConfig::instance());

        const QString console = runBootstrap();
        QVERIFY2(console.startsWith(u"❌ CRITICAL STARTUP ERROR: FlavorConfig not initialized\n"_s),
                 qPrintable(console));
        QCOMPARE(criticalText(), u"Critical Startup Error:\nFlavorConfig not initialized"_s);
    }

    void damagedPreferencesShowTheErrorScreen()
    {
        // The home factory tags its widget "testHome", so later tests can tell whether the home
        // page was built. The flavour stays configured for the rest of the run.
        FlavorValues values;
        values.appName = u"Vantry Zuno"_s;
        values.firebaseOptions = FirebaseConfigs::zuno();
        values.home = [] {
            auto *home = new QWidget;
            home->setObjectName(u"testHome"_s);
            return home;
        };
        FlavorConfig::initialize(AppFlavor::zuno, std::move(values));

        // This is the first start-up that touches preferences, so the store reads the truncated
        // file named in initTestCase.
        const QString console = runBootstrap();
        // The guarded stores report the file each; the signed-in test then cannot open it.
        QVERIFY2(console.contains(u"❌ ERROR INITIALIZING THEMESTORE: Preferences file is damaged"_s),
                 qPrintable(console));
        QVERIFY(console.contains(u"❌ ERROR INITIALIZING LOCALESTORE: "_s));
        QVERIFY(console.contains(u"❌ ERROR INITIALIZING INDUSTRYSERVICE: "_s));
        QVERIFY(console.contains(u"❌ CRITICAL STARTUP ERROR: Preferences file is damaged"_s));
        // No profile store line appears at all: the critical error is reached before that store
        // would report anything.
        QVERIFY(!console.contains(u"PROFILESTORE"_s));

        const QString text = criticalText();
        QVERIFY2(text.startsWith(u"Critical Startup Error:\nPreferences file is damaged"_s), qPrintable(text));
        // Pins the error label's look: a fixed text colour, a 16-pixel font and centred text.
        // ensurePolished applies the style before the palette and font are read.
        auto *label = engine::Binding::rootWidget()->findChild<QLabel *>(u"criticalStartupErrorText"_s);
        label->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFF44336));
        QCOMPARE(label->font().pixelSize(), 16);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        shoot(engine::Binding::rootWidget(), u"critical-startup-error"_s);
    }

    // A text where the theme store reads the theme mode makes its initialisation fail.
    // section(prefix, 1) keeps everything after the first THEMESTORE prefix, and section('\n', 1,
    // 1) takes the second line of that. For "msg\nPreferencesException…", that second line holds
    // the type name.
    void consoleLineCarriesTheExceptionType()
    {
        _preferences.openFresh();
        PreferencesStore::instance().setString(u"app_theme_mode"_s, u"dark"_s);
        const QString console = runBootstrap();
        // prefix + text, a line break, then what stands in for the trace.
        const QString line = console.section(u"❌ ERROR INITIALIZING THEMESTORE: "_s, 1);
        QVERIFY2(line.section(u'\n', 1, 1).contains(u"PreferencesException"_s),
                 qPrintable(console));
    }

    // Only two rows end signed in: user_id with a secure key, and user_id with a legacy plain key.
    // Every row without user_id stays signed out, whichever key exists.
    void signedInDecision_data()
    {
        QTest::addColumn<bool>("userId");
        QTest::addColumn<QString>("secureKey");  // login_key in the secure storage
        QTest::addColumn<QString>("legacyKey");  // login_key left in the plain preferences
        QTest::addColumn<bool>("signedIn");

        QTest::newRow("nothing stored") << false << QString() << QString() << false;
        QTest::newRow("user_id without login key") << true << QString() << QString() << false;
        QTest::newRow("login key without user_id") << false << u"k-1"_s << QString() << false;
        QTest::newRow("both") << true << u"k-1"_s << QString() << true;
        QTest::newRow("legacy plain login key") << true << QString() << u"k-legacy"_s << true;
        QTest::newRow("legacy plain login key without user_id") << false << QString() << u"k-legacy"_s << false;
    }

    void signedInDecision()
    {
        QFETCH(bool, userId);
        QFETCH(QString, secureKey);
        QFETCH(QString, legacyKey);
        QFETCH(bool, signedIn);

        // Each row starts from empty preferences and empty secure values, so nothing stored by an
        // earlier row decides this one.
        _preferences.openFresh();
        secureValues().clear();
        auto &prefs = PreferencesStore::instance();
        if (userId)
            prefs.setInt(u"user_id"_s, 42);
        if (!secureKey.isEmpty())
            secureValues().insert(u"login_key"_s, secureKey);
        if (!legacyKey.isEmpty())
            prefs.setString(u"login_key"_s, legacyKey);

        const QString console = runBootstrap();
        // Only start-up's own lines: a background refresh of an earlier row may still be printing.
        QVERIFY2(!console.contains(u"ERROR INITIALIZING"_s), qPrintable(console));
        QVERIFY2(!console.contains(u"CRITICAL"_s), qPrintable(console));
        auto *app = qobject_cast<VantryApp *>(engine::Binding::rootWidget());
        QVERIFY(app);
        QCOMPARE(app->isLoggedIn(), signedIn);
        // The flavour's home widget exists exactly when the app reports a signed-in user.
        QCOMPARE(app->findChild<QWidget *>(u"testHome"_s) != nullptr, signedIn);

        if (!legacyKey.isEmpty()) {
            // The presence test moved it out of the plain file.
            QCOMPARE(secureValues().value(u"login_key"_s), legacyKey);
            QVERIFY(!PreferencesStore::instance().containsKey(u"login_key"_s));
        }
        // The key in effect is the secure one when set, otherwise the legacy one. Neither may ever
        // show up in the console output.
        const QString key = secureKey.isEmpty() ? legacyKey : secureKey;
        if (!key.isEmpty())
            QVERIFY(!console.contains(key));
    }

    void secureStorageFailureIsCritical()
    {
        _preferences.openFresh();
        TestSupport::removeSecureStorage();
        const QString console = runBootstrap();
        // Reinstalled before any check, because a failing QVERIFY returns at once and would leave
        // later tests without secure storage.
        TestSupport::installSecureStorage();
        QVERIFY2(console.startsWith(u"❌ CRITICAL STARTUP ERROR: MissingPluginException("_s),
                 qPrintable(console));
        QVERIFY(criticalText().startsWith(u"Critical Startup Error:\nMissingPluginException("_s));
    }

    // 5 lies outside the theme modes. The theme store logs a RangeError as the first line but is
    // not critical: it falls back to system mode, the app widget still becomes root, and the
    // toolkit's theme controller follows with system mode.
    void themeModeOutOfRangeStartsWithSystemMode()
    {
        _preferences.openFresh();
        PreferencesStore::instance().setInt(u"app_theme_mode"_s, 5);
        const QString console = runBootstrap();
        QVERIFY2(console.startsWith(u"❌ ERROR INITIALIZING THEMESTORE: RangeError"_s), qPrintable(console));
        QVERIFY(!console.contains(u"CRITICAL"_s));
        QCOMPARE(toString(ThemeStore::instance().mode()), u"ThemeMode.system"_s);
        QVERIFY(qobject_cast<VantryApp *>(engine::Binding::rootWidget()));
        QVERIFY(tk::ThemeController::instance().mode() == tk::ThemeMode::system);
    }

    // Only the row without the key expects no page request. A key holding an empty id still
    // expects exactly one request, whose pageId value is empty.
    void profileRefreshAsksForThePageOnlyWhenOneIsSelected_data()
    {
        QTest::addColumn<bool>("hasPage");
        QTest::addColumn<QString>("pageId");
        QTest::newRow("no selected page") << false << QString();
        QTest::newRow("empty page id") << true << QString();
        QTest::newRow("page id") << true << u"p-7"_s;
    }

    // Runs a signed-in start-up against a local server that refuses everything. VANTRY_WEB_HOST is
    // pointed at that server and restored to its saved value at the end.
    void profileRefreshAsksForThePageOnlyWhenOneIsSelected()
    {
        QFETCH(bool, hasPage);
        QFETCH(QString, pageId);

        // Refuses every request and keeps its target.
        TestHttpServer backend;
        QVERIFY(backend.start());
        backend.setDefaultResponse(ScriptedResponse::json(R"({"result":"ko","feedback":"not here"})"));
        // Reads the targets recorded so far, anew on each call, so the QTRY macros below see
        // requests that arrive late.
        const auto targets = [&backend] {
            QStringList out;
            for (const RecordedRequest &r : backend.requests())
                out << QString::fromUtf8(r.target);
            return out;
        };
        const QByteArray webHost = qgetenv("VANTRY_WEB_HOST");
        qputenv("VANTRY_WEB_HOST", backend.baseUrl().toUtf8());
        _preferences.openFresh();
        secureValues().clear();
        secureValues().insert(u"login_key"_s, u"k-1"_s);
        PreferencesStore::instance().setInt(u"user_id"_s, 42);
        if (hasPage)
            PreferencesStore::instance().setString(u"selected_page_id"_s, pageId);

        // Start-up returns before the background profile refresh is done; the lambdas below are
        // polled until its requests show up.
        runBootstrap();
        const auto profileAsked = [&] {
            const QStringList asked = targets();
            return std::any_of(asked.cbegin(), asked.cend(),
                               [](const QString &t) { return t.startsWith(u"/api/profile/info/json/"); });
        };
        const auto pageRequests = [&] {
            QStringList ids;
            for (const QString &t : targets())
                if (t.startsWith(u"/api/admin_page/info/json"))
                    ids << QUrlQuery(QUrl(t).query()).queryItemValue(u"pageId"_s);
            return ids;
        };
        // Generous: the refresh goes through a real HTTP client on a possibly busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(profileAsked(), 20000);
        if (hasPage) {
            QTRY_COMPARE_WITH_TIMEOUT(pageRequests(), QStringList{pageId}, 20000);
            // The refresh ends by storing the page it fetched. Waiting for that keeps a late answer
            // from writing "selected_page_id" into the next row's fresh preferences.
            QTRY_VERIFY_WITH_TIMEOUT(PreferencesStore::instance().containsKey(u"selected_page"_s), 20000);
        } else {
            // Nothing signals the end of the refresh: give it time to ask, then check it did not.
            QTest::qWait(300);
            QCOMPARE(pageRequests(), QStringList());
        }
        qputenv("VANTRY_WEB_HOST", webHost);
    }

    // Relies on the flavour configured earlier in the run; toString renders an enum value as
    // "Type.value".
    void flavourText()
    {
        QCOMPARE(toString(AppFlavor::zuno), u"AppFlavor.zuno"_s);
        QCOMPARE(toString(AppFlavor::consumer), u"AppFlavor.consumer"_s);
        QCOMPARE(toString(FlavorConfig::instance().flavor), u"AppFlavor.zuno"_s);
        QCOMPARE(FlavorConfig::instance().values.appName, u"Vantry Zuno"_s);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the private slots in
// declaration order.
QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"

// Runs the cross-compiled Win32 host under Wine, in a private prefix on a private Xvfb display,
// against the stand-in engine and plug-ins that record what the host asks of them (win32/).

#include "wine_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The registrations the host must make, in this order: registration name and entry point.
const QList<std::pair<QString, QString>> pluginTable = {
    {u"DeepLinksPlugin"_s, u"DeepLinksPluginRegister"_s},
    {u"FileSelectorPlugin"_s, u"FileSelectorPluginRegister"_s},
    {u"FirebaseAuthPlugin"_s, u"FirebaseAuthPluginRegister"_s},
    {u"FirebaseCorePlugin"_s, u"FirebaseCorePluginRegister"_s},
    {u"WebviewPlugin"_s, u"WebviewPluginRegister"_s},
    {u"SecureStoragePlugin"_s, u"SecureStoragePluginRegister"_s},
    {u"GeolocationPlugin"_s, u"GeolocationPluginRegister"_s},
    {u"PermissionsPlugin"_s, u"PermissionsPluginRegister"_s},
    {u"SharePlugin"_s, u"SharePluginRegister"_s},
    {u"UrlLauncherPlugin"_s, u"UrlLauncherPluginRegister"_s},
};

const QStringList pluginLibraries = {
    u"libzuno_deep_links_plugin.dll"_s,     u"libzuno_file_selector_plugin.dll"_s,
    u"libzuno_webview_plugin.dll"_s,        u"libzuno_secure_storage_plugin.dll"_s,
    u"libzuno_geolocation_plugin.dll"_s,    u"libzuno_permissions_plugin.dll"_s,
    u"libzuno_share_plugin.dll"_s,          u"libzuno_url_launcher_plugin.dll"_s,
};

constexpr long overlappedWindowStyle = 0x00CF0000; // WS_OVERLAPPEDWINDOW
constexpr long childStyle = 0x40000000;            // WS_CHILD
constexpr long popupStyle = 0x80000000L;           // WS_POPUP

QString utf8FromHex(const QString &hex)
{
    return hex == u"-"_s ? QString() : QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

} // namespace

class TestWin32Host : public QObject
{
    Q_OBJECT

private:
    WineSession _wine;
    QString _bundle;
    QTemporaryDir _copies;
    int _copyCount = 0;

    QString host(const QString &bundle) const { return bundle + u"/vantry_desktop.exe"_s; }

    // A copy of the bundle to break in one way; the original stays whole for the other cases.
    QString copyBundle()
    {
        const QString target = _copies.filePath(QString::number(++_copyCount));
        const QDir source(_bundle);
        if (!QDir().mkpath(target + u"/data/assets"_s))
            return {};
        for (const QString &file : source.entryList(QDir::Files))
            if (!QFile::copy(source.filePath(file), target + u'/' + file))
                return {};
        for (const QString &file : QDir(source.filePath(u"data"_s)).entryList(QDir::Files))
            if (!QFile::copy(source.filePath(u"data/"_s + file), target + u"/data/"_s + file))
                return {};
        return target;
    }

    // Runs the host with steps for the stand-in to play after the first frame.
    HostRun runHost(const QString &steps = u"close"_s, const QString &claim = {}, const QString &bundle = {})
    {
        QMap<QString, QString> environment{{u"ZUNO_STANDIN_STEPS"_s, steps}};
        if (!claim.isEmpty())
            environment.insert(u"ZUNO_STANDIN_CLAIM"_s, claim);
        return _wine.run(host(bundle.isEmpty() ? _bundle : bundle), {}, environment);
    }

    static void verifyClosedCleanly(const HostRun &run)
    {
        QVERIFY2(run.finished, qPrintable(run.report()));
        QCOMPARE(run.exitCode, 0);
        const int destroyed = run.indexOf(u"destroy"_s);
        QVERIFY2(destroyed > run.indexOf(u"offer"_s, {{u"message"_s, u"WM_DESTROY"_s}}), qPrintable(run.report()));
        QCOMPARE(run.events.at(destroyed).value(u"class-registered"_s), u"1"_s);
        // The engine ends inside WM_DESTROY, after the window object has let go of its window:
        // what is sent to that window then gets no default processing.
        QCOMPARE(run.events.at(destroyed).value(u"host-title-length"_s), u"0"_s);
        QCOMPARE(run.last(u"exit"_s).value(u"class-registered"_s), u"0"_s);
        QCOMPARE(run.last(u"exit"_s).value(u"com-initialised"_s), u"0"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!ZUNO_WIN32_BUILT)
            QSKIP("wine tests skipped: the MinGW-w64 cross compiler (x86_64-w64-mingw32-g++-posix) is not "
                  "installed, so the Windows host was not built");
        if (!WineSession::available())
            QSKIP("wine tests skipped: Wine (wine64 and wineserver, Debian package wine64) is not installed");
        _bundle = QString::fromUtf8(ZUNO_WIN32_BUNDLE);
        QVERIFY2(QFile::exists(host(_bundle)), "the Windows build did not produce vantry_desktop.exe");
        QVERIFY(_copies.isValid());
        QString error;
        QVERIFY2(_wine.start(&error), qPrintable(error));
        QVERIFY(_wine.setAppsUseLightTheme(std::nullopt));
    }

    void cleanupTestCase() { _wine.stop(); }

    void registersThePluginsAndShowsTheWindowOnTheFirstFrame()
    {
        const HostRun run = runHost();
        verifyClosedCleanly(run);

        // Ten registrations in the table's order, each asking for its registrar first.
        QList<std::pair<QString, QString>> registered;
        for (const HostRun::Event &event : run.events) {
            if (event.name == u"registrar")
                registered.append({event.value(u"name"_s), QString()});
            if (event.name == u"register") {
                QVERIFY(!registered.isEmpty());
                QCOMPARE(event.value(u"registrar"_s), registered.last().first);
                registered.last().second = event.value(u"entry"_s);
            }
        }
        QCOMPARE(registered, pluginTable);

        // Never shown before the first frame; shown by it; the plug-ins came before both.
        const int lastRegistration = run.lastIndexOf(u"register"_s);
        const int frame = run.indexOf(u"frame"_s);
        const int shown = run.indexOf(u"first-frame-done"_s);
        QVERIFY2(run.indexOf(u"view"_s) < run.indexOf(u"registrar"_s), qPrintable(run.report()));
        QVERIFY2(lastRegistration < run.indexOf(u"next-frame-callback"_s), qPrintable(run.report()));
        QVERIFY2(lastRegistration < frame && frame < shown, qPrintable(run.report()));
        for (int i = 0; i < shown; ++i)
            QVERIFY2(run.events.at(i).value(u"shown"_s, u"0"_s) == u"0", qPrintable(run.report()));
        QCOMPARE(run.events.at(shown).value(u"shown"_s), u"1"_s);
        QCOMPARE(run.events.at(frame).value(u"parent-is-host"_s), u"1"_s);
        QVERIFY2(run.indexOf(u"offer"_s, {{u"message"_s, u"WM_SHOWWINDOW"_s}}) > frame, qPrintable(run.report()));

        // The window as it comes up: title, styles, icon, DPI awareness from the manifest, and the
        // view filling the client area with the keyboard focus.
        const HostRun::Event window = run.first(u"shown-host"_s);
        QCOMPARE(utf8FromHex(window.value(u"title"_s)), u"vantry_desktop"_s);
        const long style = window.value(u"style"_s).toLong();
        QCOMPARE(style & overlappedWindowStyle, overlappedWindowStyle);
        QCOMPARE(style & (childStyle | popupStyle), 0);
        QCOMPARE(window.value(u"class-style"_s), u"3"_s);
        QCOMPARE(window.value(u"icon-resource"_s), u"1"_s);
        QCOMPARE(window.value(u"class-icon"_s), u"1"_s);
        QCOMPARE(window.value(u"awareness"_s), u"2"_s); // per monitor
        const HostRun::Event view = run.first(u"shown-view"_s);
        QCOMPARE(view.value(u"view"_s), window.value(u"client"_s));
        QCOMPARE(view.value(u"focus-on-view"_s), u"1"_s);

        // The engine was made with the client area's size, the project record and COM ready.
        const HostRun::Event created = run.first(u"create"_s);
        const QStringList client = window.value(u"client"_s).split(u',');
        QCOMPARE(created.value(u"width"_s), client.value(2));
        QCOMPARE(created.value(u"height"_s), client.value(3));
        const HostRun::Event project = run.first(u"project"_s);
        QCOMPARE(utf8FromHex(project.value(u"assets"_s)), u"data\\assets"_s);
        QCOMPARE(utf8FromHex(project.value(u"icu"_s)), u"data\\icudtl.dat"_s);
        QCOMPARE(utf8FromHex(project.value(u"library"_s)), u"data\\app.so"_s);
        QCOMPARE(run.first(u"args"_s).value(u"count"_s), u"0"_s);
        QCOMPARE(run.first(u"com"_s).value(u"initialised"_s), u"1"_s);
        const QString apartment = run.first(u"com"_s).value(u"apartment"_s);
        QVERIFY2(apartment == u"0" || apartment == u"3", qPrintable(apartment)); // STA or main STA
        QVERIFY(run.indexOf(u"resync-output"_s) < 0); // no debugger, no console of its own
    }

    void bindsEightPluginLibrariesAtLoadTime()
    {
        const QString objdump = QStandardPaths::findExecutable(u"x86_64-w64-mingw32-objdump"_s);
        if (objdump.isEmpty())
            QSKIP("x86_64-w64-mingw32-objdump is not installed");
        QProcess dump;
        dump.start(objdump, {u"-p"_s, host(_bundle)});
        QVERIFY(dump.waitForFinished(60000));
        const QString imports = QString::fromLatin1(dump.readAllStandardOutput());
        for (const QString &library : pluginLibraries)
            QVERIFY2(imports.contains(u"DLL Name: "_s + library), qPrintable(library));
        QVERIFY(imports.contains(u"DLL Name: libzuno_engine.dll"_s));
        // Looked up at run time, so that a system without it still starts the program.
        QVERIFY(!imports.contains(u"EnableNonClientDpiScaling"_s));
        // The identity-service plug-ins are inside the executable, not libraries of their own.
        QVERIFY(!imports.contains(u"firebase"_s, Qt::CaseInsensitive));
        QVERIFY(!QFile::exists(_bundle + u"/libzuno_firebase_auth_plugin.dll"_s));
        QVERIFY(!QFile::exists(_bundle + u"/libzuno_firebase_core_plugin.dll"_s));

        // Without one of the eight the process does not start at all.
        const QString bundle = copyBundle();
        QVERIFY(!bundle.isEmpty());
        QVERIFY(QFile::remove(bundle + u"/libzuno_share_plugin.dll"_s));
        const HostRun run = runHost(u"close"_s, {}, bundle);
        QVERIFY2(run.finished, qPrintable(run.report()));
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.events.isEmpty(), qPrintable(run.report()));
    }

    void carriesItsManifest()
    {
        // The manifest resource is stored as it stands in the executable.
        QFile program(host(_bundle));
        QVERIFY(program.open(QIODevice::ReadOnly));
        const QByteArray bytes = program.readAll();
        QVERIFY(bytes.contains(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"));
        QVERIFY(bytes.contains("PerMonitorV2</dpiAwareness>"));
        QVERIFY(bytes.contains(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)")); // Windows 10
    }

    void followsTheSystemTheme_data()
    {
        QTest::addColumn<std::optional<uint>>("atStart");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("darkTitleBar"); // what the host set, in order

        QTest::newRow("dark, then switched to light")
            << std::optional<uint>(0) << u"light=1,close"_s << QStringList{u"1"_s, u"0"_s};
        QTest::newRow("light, then switched to dark")
            << std::optional<uint>(1) << u"light=0,close"_s << QStringList{u"0"_s, u"1"_s};
        QTest::newRow("any other value is light") << std::optional<uint>(2) << u"close"_s << QStringList{u"0"_s};
        QTest::newRow("no value: left alone, also on a change")
            << std::optional<uint>() << u"light=none,close"_s << QStringList{};
    }

    void followsTheSystemTheme()
    {
        QFETCH(std::optional<uint>, atStart);
        QFETCH(QString, steps);
        QFETCH(QStringList, darkTitleBar);
        QVERIFY(_wine.setAppsUseLightTheme(atStart));

        const HostRun run = runHost(steps);
        verifyClosedCleanly(run);
        QStringList set;
        for (const HostRun::Event &event : run.events) {
            if (event.name != u"dwm")
                continue;
            QCOMPARE(event.value(u"attribute"_s), u"20"_s);
            QCOMPARE(event.value(u"size"_s), u"4"_s);
            QCOMPARE(utf8FromHex(event.value(u"class"_s)), utf8FromHex(run.first(u"host"_s).value(u"class"_s)));
            set.append(event.value(u"value"_s));
        }
        QCOMPARE(set, darkTitleBar);
        if (!darkTitleBar.isEmpty()) // set on the hidden window, before the engine was made
            QVERIFY2(run.indexOf(u"dwm"_s) < run.indexOf(u"create"_s), qPrintable(run.report()));
        QVERIFY(_wine.setAppsUseLightTheme(std::nullopt));
    }

    void handsTheArgumentsOverAsUtf8()
    {
        // Through a Windows launcher: a Unix command line cannot carry an unpaired surrogate.
        const QString commandTail = u"\"a b\" plain \"\" \\uD800 x\\uD83D\\uDE00 \u00e9\u20ac"_s;
        const HostRun run = _wine.run(_bundle + u"/standin_launcher.exe"_s,
                                      {WineSession::windowsPath(host(_bundle)), commandTail},
                                      {{u"ZUNO_STANDIN_STEPS"_s, u"close"_s}});
        verifyClosedCleanly(run);
        QStringList arguments;
        for (const HostRun::Event &event : run.events)
            if (event.name == u"arg")
                arguments.append(utf8FromHex(event.value(u"value"_s)));
        const QStringList expected{u"a b"_s, u"plain"_s, QString(), QString(), u"x\U0001F600"_s, u"\u00e9\u20ac"_s};
        QCOMPARE(arguments, expected);
        QCOMPARE(run.first(u"args"_s).value(u"count"_s), u"6"_s);
        QCOMPARE(run.first(u"args"_s).value(u"terminated"_s), u"1"_s);
    }

    void makesAConsoleOfItsOwnOnlyUnderADebugger_data()
    {
        QTest::addColumn<QStringList>("launcher"); // how the launcher starts the host
        QTest::addColumn<bool>("ownConsole");

        QTest::newRow("from Explorer") << QStringList{u"--detached"_s} << false;
        QTest::newRow("from a console window") << QStringList{u"--console"_s} << false;
        QTest::newRow("under a debugger, from a console window")
            << QStringList{u"--console"_s, u"--debugger"_s} << false;
        QTest::newRow("under a debugger, without a console")
            << QStringList{u"--detached"_s, u"--debugger"_s} << true;
    }

    void makesAConsoleOfItsOwnOnlyUnderADebugger()
    {
        QFETCH(QStringList, launcher);
        QFETCH(bool, ownConsole);

        const HostRun run = _wine.run(_bundle + u"/standin_launcher.exe"_s,
                                      launcher + QStringList{WineSession::windowsPath(host(_bundle)), QString()},
                                      {{u"ZUNO_STANDIN_STEPS"_s, u"close"_s}});
        verifyClosedCleanly(run);
        // A console by the time the engine is made: the parent's, or one of its own.
        const bool console = !launcher.contains(u"--detached"_s) || ownConsole;
        QCOMPARE(run.first(u"console"_s).value(u"attached"_s), console ? u"1"_s : u"0"_s);
        // Its own console comes with the streams pointed at it and the engine told so (Wine's C
        // runtime cannot reopen a stream that started without a handle, so the streams themselves
        // are not checked here).
        const int resync = run.indexOf(u"resync-output"_s);
        QCOMPARE(resync >= 0, ownConsole);
        if (ownConsole)
            QVERIFY(resync < run.indexOf(u"create"_s));
    }

    void keepsTheViewFittedAndFocused()
    {
        const HostRun run = runHost(u"resize,dpi,activate,close"_s);
        verifyClosedCleanly(run);

        const HostRun::Event resized = run.first(u"resized"_s);
        QCOMPARE(resized.value(u"view"_s), resized.value(u"client"_s));
        const QStringList client = resized.value(u"client"_s).split(u',');
        const HostRun::Event viewSize = run.events.at(run.lastIndexOf(u"view-size"_s, run.indexOf(u"resized"_s)));
        QCOMPARE(viewSize.value(u"width"_s), client.value(2));
        QCOMPARE(viewSize.value(u"height"_s), client.value(3));

        // A DPI change moves the window to exactly the rectangle the system suggests.
        QCOMPARE(run.first(u"dpi-changed"_s).value(u"window"_s), u"40,30,1240,830"_s);
        QVERIFY(run.indexOf(u"offer"_s, {{u"message"_s, u"WM_DPICHANGED"_s}}) < run.indexOf(u"dpi-changed"_s));

        QCOMPARE(run.first(u"activated"_s).value(u"focus-on-view"_s), u"1"_s);
    }

    void reloadsFontsUnlessTheEngineTookTheMessage_data()
    {
        QTest::addColumn<QString>("claim");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("not taken") << QString() << true;
        QTest::newRow("taken by the engine") << u"WM_FONTCHANGE"_s << false;
    }

    void reloadsFontsUnlessTheEngineTookTheMessage()
    {
        QFETCH(QString, claim);
        QFETCH(bool, reloaded);
        const HostRun run = runHost(u"font,close"_s, claim);
        verifyClosedCleanly(run);
        const int offered = run.indexOf(u"offer"_s, {{u"message"_s, u"WM_FONTCHANGE"_s}});
        QVERIFY2(offered >= 0, qPrintable(run.report()));
        QCOMPARE(run.events.at(offered).value(u"claimed"_s), claim.isEmpty() ? u"0"_s : u"1"_s);
        const int reload = run.indexOf(u"reload-fonts"_s);
        QCOMPARE(reload >= 0, reloaded);
        if (reloaded)
            QVERIFY(offered < reload); // offered to the engine first
    }

    void exitsWithOneWhenTheEngineHasNoView()
    {
        const QString bundle = copyBundle();
        QVERIFY(!bundle.isEmpty());
        QVERIFY(QFile::remove(bundle + u"/data/app.so"_s));

        const HostRun run = runHost(u"close"_s, {}, bundle);
        QVERIFY2(run.finished, qPrintable(run.report()));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.first(u"view"_s).value(u"made"_s), u"0"_s);
        QCOMPARE(run.indexOf(u"registrar"_s), -1);
        QCOMPARE(run.indexOf(u"frame"_s), -1);
        for (const HostRun::Event &event : run.events)
            QVERIFY2(event.value(u"shown"_s, u"0"_s) == u"0", qPrintable(run.report()));
        // The controller goes with the window object, while its hidden window still stands and
        // answers; the class goes with the last window. COM is left as it was.
        const int destroyed = run.indexOf(u"destroy"_s);
        QVERIFY(destroyed >= 0);
        QCOMPARE(run.events.at(destroyed).value(u"host-title-length"_s),
                 QString::number(u"vantry_desktop"_s.size()));
        QCOMPARE(run.last(u"exit"_s).value(u"class-registered"_s), u"0"_s);
        QCOMPARE(run.last(u"exit"_s).value(u"com-initialised"_s), u"1"_s);
    }

    // Last: each row restarts the prefix's wineserver for the new DPI.
    void opensTheWindowAtTheMonitorsDpi_data()
    {
        QTest::addColumn<uint>("dpi");
        QTest::addColumn<QString>("window"); // left, top, right, bottom
        QTest::newRow("96") << 96u << u"10,10,1290,730"_s;
        QTest::newRow("120") << 120u << u"12,12,1612,912"_s;
        QTest::newRow("144") << 144u << u"15,15,1935,1095"_s;
    }

    void opensTheWindowAtTheMonitorsDpi()
    {
        QFETCH(uint, dpi);
        QFETCH(QString, window);
        QVERIFY(_wine.setDpi(dpi));

        const HostRun run = runHost();
        verifyClosedCleanly(run);
        const HostRun::Event asked = run.first(u"dpi"_s);
        QCOMPARE(asked.value(u"nearest-to-origin"_s), u"1"_s);
        QCOMPARE(asked.value(u"answer"_s), QString::number(dpi));
        QVERIFY(run.indexOf(u"dpi"_s) < run.indexOf(u"create"_s));
        QCOMPARE(run.first(u"host"_s).value(u"window"_s), window);
        QCOMPARE(run.first(u"host"_s).value(u"visible"_s), u"0"_s);
        QCOMPARE(run.first(u"shown-host"_s).value(u"window"_s), window);
    }
};

QTEST_GUILESS_MAIN(TestWin32Host)
#include "tst_win32_host.moc"

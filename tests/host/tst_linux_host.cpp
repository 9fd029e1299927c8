/*
 * Runs the packaged desktop host as a separate process, the way a user would start it, and checks
 * its exit code and the lines the application library prints. initTestCase must run first, since
 * it reads the source bundle path from ZUNO_BUNDLE_DIR. makeBundle copies the executable and
 * shared libraries into a new numbered folder and puts the chosen library at data/app.so. run
 * starts a program with a one-minute limit and keeps its output. Run parses that output: the
 * "shown" line's fields and the hex-encoded "arg" lines.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A marker, not a path: makeBundle writes a text file named app.so in its place.
const QString notALibrary = u"TEXT"_s;

// Registrar names joined with commas in the order they registered, which is the form the
// "registrars" field of the shown line takes.
const QString allRegistrars = u"DeepLinksPlugin,FileSelectorPlugin,FirebaseAuthPlugin,FirebaseCorePlugin,WebviewPlugin,"
                               u"SecureStoragePlugin,GeolocationPlugin,PermissionsPlugin,SharePlugin,UrlLauncherPlugin"_s;
// The app lists, in the order of plugins::channels::all, each channel that has a handler, so this
// string matches only when every one is handled.
const QString allChannels = u"vantry/deep_links,vantry/file_selector,vantry/firebase_auth,vantry/firebase_core,"
                             u"vantry/webview,vantry/secure_storage,vantry/geolocation,vantry/permissions,vantry/share,"
                             u"vantry/url_launcher"_s;

struct Run
{
    // finished is false when the process hit the time limit and was killed; exitCode keeps -1
    // until the process has been run.
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // The fields of the test app's "shown" line, or none when the window was never shown.
    QMap<QString, QString> shown() const
    {
        QMap<QString, QString> fields;
        for (const QByteArray &line : out.split('\n')) {
            if (!line.startsWith("shown "))
                continue;
            // mid(6) drops "shown ", then each space-separated field splits at its first '=', e.g.
            // "size=1280x720" gives key "size", value "1280x720". A later shown line would
            // overwrite earlier keys.
            for (const QByteArray &pair : line.mid(6).split(' ')) {
                const int eq = pair.indexOf('=');
                fields.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(pair.mid(eq + 1)));
            }
        }
        return fields;
    }

    QByteArrayList arguments() const
    {
        QByteArrayList list;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("arg ")) {
                const QByteArrayList parts = line.split(' ');
                // The third field is the argument's bytes in hex, e.g. "arg 1 74776f" gives "two";
                // for an empty argument the field is empty and so is the result.
                list.append(QByteArray::fromHex(parts.value(2)));
            }
        }
        return list;
    }
};

} // namespace

// Runs copies of the bundle, each with its own data/ folder, as a user would start them.
class TestLinuxHost : public QObject
{
    Q_OBJECT

private:
    QString _bundle;
    QTemporaryDir _work;
    // Numbers each copy so every makeBundle call gets its own folder under _work.
    int _copies = 0;

    // A copy of the bundle whose data/app.so is appLibrary (none when empty).
    QString makeBundle(const QString &appLibrary)
    {
        const QString dir = _work.filePath(QString::number(++_copies));
        const QDir source(_bundle);
        // mkpath also makes data/, so each copy has the data and assets folders even when no app
        // library is placed.
        if (!QDir().mkpath(dir + u"/data/assets"_s))
            return {};
        // Only top-level files matching the executable name or *.so are copied; subfolders of the
        // source bundle are not.
        const QStringList files = source.entryList({u"vantry_desktop"_s, u"*.so"_s},
                                                   QDir::Files);
        for (const QString &file : files) {
            if (!QFile::copy(source.filePath(file), dir + u'/' + file))
                return {};
        }
        // The result is not checked, so a copy is made whether or not the source bundle has this
        // file.
        QFile::copy(source.filePath(u"data/icudtl.dat"_s), dir + u"/data/icudtl.dat"_s);
        const QString app = dir + u"/data/app.so"_s;
        // Three cases: the marker writes a text file, an empty name leaves data/app.so absent, and
        // anything else is copied in as the library.
        if (appLibrary == notALibrary) {
            QFile file(app);
            if (!file.open(QIODevice::WriteOnly) || file.write("not a shared library\n") < 0)
                return {};
        } else if (!appLibrary.isEmpty() && !QFile::copy(appLibrary, app)) {
            return {};
        }
        return dir;
    }

    Run run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        // Starting from the root folder keeps a data/ folder in the test's own working directory
        // from making the run pass.
        process.setWorkingDirectory(QDir::rootPath()); // the data folder is found beside the executable
        process.start(program, arguments);
        Run result;
        result.finished = process.waitForFinished(60000);
        // After a timeout the process is killed and reaped, so the exit code and output below come
        // from a finished process.
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _bundle = qEnvironmentVariable("ZUNO_BUNDLE_DIR");
        QVERIFY(QFile::exists(_bundle + u"/vantry_desktop"_s));
        QVERIFY(_work.isValid());
    }

    void showsTheWindowOnTheFirstFrameAndExitsCleanly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("content from the entry point") << QStringList{u"--close-after-show"_s};
        QTest::newRow("content after the entry point returned")
            << QStringList{u"--close-after-show"_s, u"--delayed-content"_s};
    }

    void showsTheWindowOnTheFirstFrameAndExitsCleanly()
    {
        QFETCH(QStringList, arguments);
        const QString bundle = makeBundle(QString::fromUtf8(ZUNO_TEST_APP));
        QVERIFY(!bundle.isEmpty());

        const Run result = run(bundle + u"/vantry_desktop"_s, arguments);
        // On a hang the host's standard error is printed with the failure.
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, 0);

        const QMap<QString, QString> shown = result.shown();
        QVERIFY2(!shown.isEmpty(), result.out.constData());
        QCOMPARE(shown.value(u"painted-before-show"_s), u"1"_s);
        QCOMPARE(shown.value(u"title"_s), u"vantry_desktop"_s);
        // The window's origin, size and title must be the ones the host chose, as the app saw them
        // when the window first showed.
        QCOMPARE(shown.value(u"origin"_s), u"10,10"_s);
        QCOMPARE(shown.value(u"size"_s), u"1280x720"_s);
        // All ten registered, in their order, before the window came up.
        QCOMPARE(shown.value(u"registrars"_s), allRegistrars);
        QCOMPARE(shown.value(u"channels"_s), allChannels);
    }

    // With --fail both the entry point and a detached task throw. The host must report each on
    // standard error and keep running until --close-after-show closes the window, then still exit
    // with 0.
    void failuresOfTheAppAreReportedAndItRunsOn()
    {
        const QString bundle = makeBundle(QString::fromUtf8(ZUNO_TEST_APP));
        QVERIFY(!bundle.isEmpty());
        const Run result = run(bundle + u"/vantry_desktop"_s,
                               {u"--close-after-show"_s, u"--fail"_s});
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!result.shown().isEmpty());
        QVERIFY2(result.err.contains("Unhandled exception in zuno_app_main: entry point failure\n"),
                 result.err.constData());
        QVERIFY2(result.err.contains("Unhandled exception in test app task: detached failure\n"),
                 result.err.constData());
    }

    void argumentsArriveInOrderAsUtf8()
    {
        const QString bundle = makeBundle(QString::fromUtf8(ZUNO_TEST_APP));
        QVERIFY(!bundle.isEmpty());
        // "-platform xcb" would be a Qt option, and the empty QString must keep its place; all
        // must reach the app as given.
        const QStringList arguments{u"--close-after-show"_s, u"two words"_s,
                                    u"€ ü 漢字"_s, QString(), u"-platform"_s,
                                    u"xcb"_s};

        const Run result = run(bundle + u"/vantry_desktop"_s, arguments);
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, 0);
        QByteArrayList expected;
        for (const QString &argument : arguments)
            expected.append(argument.toUtf8());
        QCOMPARE(result.arguments(), expected);
    }

    void argumentThatIsNotUtf8BecomesEmpty()
    {
        const QString bundle = makeBundle(QString::fromUtf8(ZUNO_TEST_APP));
        QVERIFY(!bundle.isEmpty());
        // The shell makes the raw byte 0xFF, which no QString argument could carry.
        const QString script = u"exec \"$0\" --close-after-show \"$(printf 'a\\377b')\" last"_s;
        const Run result = run(u"/bin/sh"_s,
                               {u"-c"_s, script, bundle + u"/vantry_desktop"_s});
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, 0);
        // The bad argument keeps its slot as an empty string, and the arguments around it still
        // arrive in order.
        QCOMPARE(result.arguments(), QByteArrayList({"--close-after-show", "", "last"}));
    }

    void exitsWithOneWithoutAWorkingAppLibrary_data()
    {
        QTest::addColumn<QString>("appLibrary");
        QTest::newRow("missing") << QString();
        QTest::newRow("not a library") << notALibrary;
        QTest::newRow("no entry point") << QString::fromUtf8(ZUNO_NOT_AN_APP);
    }

    void exitsWithOneWithoutAWorkingAppLibrary()
    {
        QFETCH(QString, appLibrary);
        const QString bundle = makeBundle(appLibrary);
        QVERIFY(!bundle.isEmpty());

        const Run result = run(bundle + u"/vantry_desktop"_s, {u"--close-after-show"_s});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        // Each failure must name app.so on standard error and exit with 1 before any window is
        // shown.
        QVERIFY2(result.err.contains("app.so"), result.err.constData());
        QVERIFY(result.shown().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinuxHost)
#include "tst_linux_host.moc"

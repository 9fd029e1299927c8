// Sign-in from end to end: the real engine loads the real data/app.so, the plug-ins are the real
// ones (the secure storage on a real Secret Service), and the backend is the devserver. Each start
// of the app is a child process of this test (this executable run with --start), so that every
// start has fresh process-wide state, as a user's start would.

#include "devserver_fixture.h"
#include "e2e_child.h"
#include "secret_service_fixture.h"
#include "tied_process.h"
#include "widget_lookup.h"

#include <toolkit/navigator.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace E2E;
using TestSupport::find;
using TestSupport::findAny;

namespace {

const QString demoUser = u"demo"_s;
// The devserver's own demo password. It reaches the app's window only through the child's
// standard input, never through an argument or the environment.
const QByteArray demoPassword = "demo1234";

// --- The child: one start of the app, driven through its widgets ---

// True once the edition's home screen is the navigator's one and only route.
bool homeIsTheOnlyRoute()
{
    const tk::Navigator *navigator = rootNavigator();
    return navigator && navigator->routeCount() == 1 && navigator->currentPage()
           && navigator->currentPage()->objectName() == u"zunoMainContainer";
}

void shoot(const QString &name)
{
    const QString dir = qEnvironmentVariable("ZUNO_AUTH_SHOTS", u"/tmp/auth-shots"_s);
    if (QWidget *root = find(appWindow(), u"vantryApp"_s); root && QDir().mkpath(dir))
        root->window()->grab().save(dir + u"/e2e-"_s + name + u".png"_s);
}

int fail(const char *what)
{
    std::fprintf(stderr, "e2e start failed: %s\n", what);
    return 3;
}

int signInThroughTheScreens()
{
    if (!QTest::qWaitFor([] { return find(appWindow(), u"welcomePage"_s) != nullptr; }, 30000))
        return fail("the welcome screen did not show");
    if (findAny(appWindow(), u"zunoMainContainer"_s))
        return fail("the home screen showed without a session");
    QTest::qWait(100);
    shoot(u"welcome"_s);

    QTest::mouseClick(find<QAbstractButton>(appWindow(), u"welcomeSignIn"_s), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return find(appWindow(), u"signInPage"_s) != nullptr; }, 10000))
        return fail("the sign-in screen did not open");

    const QByteArray password = lineFromInput();
    auto *username = find<QLineEdit>(appWindow(), u"signInUsername"_s);
    auto *passwordField = find<QLineEdit>(appWindow(), u"signInPassword"_s);
    if (!username || !passwordField || password.isEmpty())
        return fail("no fields or no password");
    QTest::keyClicks(username, demoUser);
    QTest::keyClicks(passwordField, QString::fromUtf8(password));
    shoot(u"signin"_s);
    QTest::mouseClick(find<QAbstractButton>(appWindow(), u"signInLogin"_s), Qt::LeftButton);

    if (!QTest::qWaitFor(homeIsTheOnlyRoute, 60000))
        return fail("the home screen did not become the only route");
    const auto signInGone = [] { return !findAny(appWindow(), u"welcomePage"_s) && !findAny(appWindow(), u"signInPage"_s); };
    if (!QTest::qWaitFor(signInGone, 10000))
        return fail("the welcome or sign-in screen is still there");
    say(u"home is the only route"_s);
    return 0;
}

int expectSignedIn()
{
    if (!QTest::qWaitFor(homeIsTheOnlyRoute, 30000))
        return fail("the home screen did not show");
    if (findAny(appWindow(), u"welcomePage"_s))
        return fail("the welcome screen exists");
    say(u"started signed in"_s);
    return 0;
}

int runStart(char **argv)
{
    const QString mode = QString::fromLocal8Bit(argv[2]);
    return runApp(argv, [&mode] { return mode == u"sign-in" ? signInThroughTheScreens() : expectSignedIn(); });
}

// --- The test: the services, and the starts as child processes ---

struct Start
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestAuthE2E : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _work;
    SecretServiceFixture _secrets;
    TestSupport::DevServerFixture _devserver; // with its demo account
    QString _apiHost;

    QString prefsFile() const { return _work.filePath(u"prefs.json"_s); }

    Start start(const QString &mode, const QByteArray &input = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"VANTRY_API_HOST"_s, _apiHost);
        env.insert(u"VANTRY_WEB_HOST"_s, _apiHost);
        env.insert(u"VANTRY_PREFERENCES_FILE"_s, prefsFile());
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = _work.filePath(u"app-"_s + QString::fromLatin1(name).toLower());
            QDir().mkpath(dir);
            env.insert(QString::fromLatin1(name), dir);
        }
        QProcess child;
        TestSupport::tieToThisProcess(child);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--start"_s, mode});
        Start result;
        if (!child.waitForStarted(10000))
            return result;
        child.write(input + '\n');
        child.closeWriteChannel();
        if (!child.waitForFinished(150000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        result.out = child.readAllStandardOutput();
        result.err = child.readAllStandardError();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        QString error;
        QVERIFY2(_secrets.startBus(&error), qPrintable(error));
        QVERIFY2(_secrets.startKeyring(&error), qPrintable(error));

        QVERIFY2(_devserver.start(&error), qPrintable(error));
        _apiHost = _devserver.baseUrl();
    }

    void cleanupTestCase()
    {
        _devserver.stop();
        _secrets.stop();
    }

    void signInWithTheDemoAccount()
    {
        const Start first = start(u"sign-in"_s, demoPassword);
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QVERIFY(first.out.contains("home is the only route"));
        QVERIFY(!first.out.contains(demoPassword));
        QVERIFY(!first.err.contains(demoPassword));

        // The session is kept: the user id in the preferences, the login key only in the
        // Secret Service.
        QFile prefs(prefsFile());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(prefs.readAll()).object();
        QVERIFY(stored.contains(u"user_id"_s));
        QVERIFY(!stored.contains(u"login_key"_s));
        QVERIFY(!stored.contains(u"access_token"_s));
    }

    void aSecondStartIsSignedIn()
    {
        const Start second = start(u"signed-in"_s);
        QVERIFY2(second.exitCode == 0, second.err.constData());
        QVERIFY(second.out.contains("started signed in"));
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--start") == 0)
        return runStart(argv);
    QCoreApplication application(argc, argv);
    TestAuthE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth_e2e.moc"

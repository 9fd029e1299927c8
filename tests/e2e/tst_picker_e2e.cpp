// The main road from end to end with real parts: the real engine loads the real data/app.so with
// the real plug-ins (secure storage on a real Secret Service), the backend is the devserver with
// its demo account, and the mount is a real rclone FUSE mount. Through the screens: sign in, pick
// a site, mount it, copy the path and the agent prompt from the sheet, unmount, mount again and
// sign out, back to the welcome screen with no mount and no rclone process left. The app runs as
// a child process of this test (this executable with --start), with HOME, USERPROFILE and TMPDIR
// of its own.

#include "devserver_fixture.h"
#include "e2e_child.h"
#include "mount_guard.h"
#include "secret_service_fixture.h"
#include "tied_process.h"
#include "widget_lookup.h"

#include <toolkit/navigator.h>
#include <toolkit/overlay.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace E2E;
using TestSupport::find;
using TestSupport::findAll;
using TestSupport::labelText;

namespace {

const QString demoUser = u"demo"_s;
// The devserver's own demo password: it reaches the child only through its standard input.
const QByteArray demoPassword = "demo1234";

// --- The child: one run of the app, driven through its widgets ---

void tap(QWidget *w)
{
    if (w)
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(qMin(12, w->width() / 2), w->height() / 2));
}

void shoot(const QString &name)
{
    const QString dir = qEnvironmentVariable("ZUNO_PICKER_SHOTS", u"/tmp/picker-shots"_s);
    if (QWidget *root = find(appWindow(), u"vantryApp"_s); root && QDir().mkpath(dir)) {
        QTest::qWait(50);
        root->window()->grab().save(dir + u"/e2e-"_s + name + u".png"_s);
    }
}

// Reports what failed, with a picture of the screen at that moment.
int fail(const QString &what)
{
    shoot(u"failure"_s);
    std::fprintf(stderr, "e2e run failed: %s\n", qPrintable(what));
    return 3;
}

// The mounted-site sheet that is open now (not one still sliding away), or null.
QWidget *openSheet()
{
    return TestSupport::openDialog<tk::ModalOverlay>(appWindow(), u"zunoMountedSheet"_s);
}

bool noSheetLeft()
{
    return findAll(appWindow(), u"zunoMountedSheet"_s).isEmpty();
}

QStringList routes()
{
    return TestSupport::routeNames(rootNavigator());
}

// The first site card whose site has a domain.
QWidget *cardWithDomain()
{
    for (QWidget *card : findAll(appWindow(), u"zunoSiteCard"_s)) {
        const QString line = labelText(card, u"zunoSiteDomain"_s);
        if (line.contains(u'.') && find(card, u"zunoMountButton"_s))
            return card;
    }
    return nullptr;
}

QWidget *cardOf(const QString &pageId)
{
    for (QWidget *card : findAll(appWindow(), u"zunoSiteCard"_s))
        if (card->property("pageId").toString() == pageId)
            return card;
    return nullptr;
}

// Mounts the site of card and waits for the sheet; its mount point is then in the kernel's list.
bool mountThroughTheCard(QWidget *card)
{
    tap(find(card, u"zunoMountButton"_s));
    return QTest::qWaitFor([] { return openSheet() != nullptr; }, 60000);
}

// Taps a button of the open sheet and waits until the sheet has gone.
bool tapInSheet(const QString &button)
{
    QWidget *sheet = openSheet();
    if (!sheet)
        return false;
    tap(find(sheet, button));
    return QTest::qWaitFor(noSheetLeft, 10000);
}

int theMainRoad()
{
    if (!QTest::qWaitFor([] { return find(appWindow(), u"welcomePage"_s) != nullptr; }, 30000))
        return fail(u"the welcome screen did not show"_s);
    tap(find(appWindow(), u"welcomeSignIn"_s));
    if (!QTest::qWaitFor([] { return find(appWindow(), u"signInPage"_s) != nullptr; }, 10000))
        return fail(u"the sign-in screen did not open"_s);
    const QByteArray password = lineFromInput();
    auto *username = find<QLineEdit>(appWindow(), u"signInUsername"_s);
    auto *passwordField = find<QLineEdit>(appWindow(), u"signInPassword"_s);
    if (!username || !passwordField || password.isEmpty())
        return fail(u"no fields or no password"_s);
    QTest::keyClicks(username, demoUser);
    QTest::keyClicks(passwordField, QString::fromUtf8(password));
    tap(find(appWindow(), u"signInLogin"_s));

    if (!QTest::qWaitFor([] { return cardWithDomain() != nullptr; }, 60000))
        return fail(u"the picker showed no site with a domain; routes: "_s + routes().join(u','));
    if (routes() != QStringList{u"zunoMainContainer"_s})
        return fail(u"the home screen is not the only route"_s);
    shoot(u"list"_s);
    say(u"picker shows "_s + QString::number(findAll(appWindow(), u"zunoSiteCard"_s).size()) + u" sites"_s);

    QWidget *card = cardWithDomain();
    const QString pageId = card->property("pageId").toString();
    const QString umbrella = QDir::homePath() + u"/Vantry Zuno"_s;
    if (!mountThroughTheCard(card))
        return fail(u"the mounted-site sheet did not open"_s);
    QTest::qWait(400); // the sheet's rise, for the picture
    shoot(u"sheet"_s);

    if (!tapInSheet(u"zunoSheetCopyPath"_s))
        return fail(u"the sheet did not close"_s);
    QTest::qWait(100);
    const QString localPath = QGuiApplication::clipboard()->text();
    if (localPath.isEmpty() || !localPath.startsWith(umbrella))
        return fail(u"the copied path is not under the mount folder: "_s + localPath);
    if (TestSupport::fuseMountsBelow(umbrella) != QStringList{localPath})
        return fail(u"the copied path is not the one mount: "_s + TestSupport::fuseMountsBelow(umbrella).join(u','));
    // The site's drive holds the platform's read-only documentation folder.
    const QStringList entries = QDir(localPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!entries.contains(u"vantry"_s))
        return fail(u"the mounted folder does not hold the site's files: "_s + entries.join(u','));
    say(u"mounted folder holds: "_s + entries.join(u','));

    tap(cardOf(pageId));
    if (!QTest::qWaitFor([] { return openSheet() != nullptr; }, 10000))
        return fail(u"the card of a mounted site did not open the sheet"_s);
    if (!tapInSheet(u"zunoSheetCopyPrompt"_s))
        return fail(u"the sheet did not close after copying the prompt"_s);
    if (!QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() != localPath; }, 10000))
        return fail(u"no prompt was copied"_s);
    const QString prompt = QGuiApplication::clipboard()->text();
    if (!prompt.contains(localPath))
        return fail(u"the prompt does not name the local folder"_s);
    say(u"prompt names the local folder"_s);

    tap(find(cardOf(pageId), u"zunoMountedButton"_s));
    if (!QTest::qWaitFor([] { return openSheet() != nullptr; }, 10000))
        return fail(u"the check mark did not open the sheet"_s);
    if (!tapInSheet(u"zunoSheetUnmount"_s))
        return fail(u"the sheet did not close for the unmount"_s);
    const auto unmounted = [&] {
        return TestSupport::fuseMountsBelow(umbrella).isEmpty() && find(cardOf(pageId), u"zunoMountButton"_s);
    };
    if (!QTest::qWaitFor(unmounted, 20000))
        return fail(u"the unmount left the mount or the card"_s);
    say(u"unmounted"_s);

    // Mounted again, the sign-out has a mount to end.
    if (!mountThroughTheCard(cardOf(pageId)))
        return fail(u"the second mount did not come up"_s);
    QTest::keyClick(openSheet(), Qt::Key_Escape);
    if (!QTest::qWaitFor(noSheetLeft, 10000))
        return fail(u"Escape did not close the sheet"_s);
    tap(find(appWindow(), u"zunoPickerLogout"_s));
    if (!QTest::qWaitFor([] { return find(appWindow(), u"zunoLogoutDialog"_s) != nullptr; }, 10000))
        return fail(u"no sign-out confirmation"_s);
    shoot(u"logout"_s);
    tap(find(find(appWindow(), u"zunoLogoutDialog"_s), u"zunoDialogConfirm"_s));
    if (!QTest::qWaitFor([] { return routes() == QStringList{u"welcomePage"_s}; }, 30000))
        return fail(u"the welcome screen is not the only route: "_s + routes().join(u','));
    // rclone starts detached, so it is found by its command line, not as a child.
    const auto nothingLeft = [&] {
        return TestSupport::fuseMountsBelow(umbrella).isEmpty() && TestSupport::rcloneMountsBelow(umbrella).isEmpty();
    };
    if (!QTest::qWaitFor(nothingLeft, 20000))
        return fail(u"a mount or an rclone process is left"_s);
    shoot(u"signed-out"_s);
    say(u"signed out with no mount left"_s);
    return 0;
}

int runStart(char **argv)
{
    return runApp(argv, theMainRoad);
}

} // namespace

class TestPickerE2E : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _work;
    // Declared after the folder: what the app mounted below it is released before it goes.
    TestSupport::MountGuard _mounts;
    SecretServiceFixture _secrets;
    TestSupport::DevServerFixture _devserver; // with its demo account
    QString _apiHost;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(u"/dev/fuse"_s))
            QSKIP("/dev/fuse is missing: this machine cannot mount a drive");
        QVERIFY(_work.isValid());
        _mounts.watch(_work.path());
        QString error;
        QVERIFY2(_secrets.startBus(&error), qPrintable(error));
        QVERIFY2(_secrets.startKeyring(&error), qPrintable(error));

        QVERIFY2(_devserver.start(&error), qPrintable(error));
        _apiHost = _devserver.baseUrl();
    }

    // The app's rclone mounts start detached: a run that failed half-way leaves them.
    void cleanup() { TestSupport::releaseMountsBelow(_work.path()); }

    void cleanupTestCase()
    {
        _devserver.stop();
        _secrets.stop();
    }

    void signInPickMountCopyUnmountSignOut()
    {
        const QString home = _work.filePath(u"home"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"VANTRY_API_HOST"_s, _apiHost);
        env.insert(u"VANTRY_WEB_HOST"_s, _apiHost);
        env.insert(u"VANTRY_PREFERENCES_FILE"_s, _work.filePath(u"prefs.json"_s));
        for (const char *name : {"HOME", "USERPROFILE"})
            env.insert(QString::fromLatin1(name), home);
        for (const char *name : {"TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString dir = _work.filePath(u"app-"_s + QString::fromLatin1(name).toLower());
            QDir().mkpath(dir);
            env.insert(QString::fromLatin1(name), dir);
        }
        QDir().mkpath(home);

        QProcess child;
        TestSupport::tieToThisProcess(child);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--start"_s});
        QVERIFY(child.waitForStarted(10000));
        child.write(demoPassword + '\n');
        child.closeWriteChannel();
        if (!child.waitForFinished(240000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        const QByteArray report = out + '\n' + err;
        // Whatever became of the child, nothing stays mounted below its home; what was left is a failure.
        const QStringList left = TestSupport::releaseMountsBelow(home);
        const QByteArray failure = report + "\nleft behind: " + left.join(u", "_s).toUtf8();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, failure.constData());
        QVERIFY(out.contains("prompt names the local folder"));
        QVERIFY(out.contains("signed out with no mount left"));
        QVERIFY(!out.contains(demoPassword) && !err.contains(demoPassword));
        QVERIFY2(left.isEmpty(), qPrintable(u"left behind: "_s + left.join(u", "_s)));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--start") == 0)
        return runStart(argv);
    QCoreApplication application(argc, argv);
    TestPickerE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picker_e2e.moc"

// The Connect tab's token rotation and subdomain move while the site's drive is mounted as a disk:
// the devserver as the backend and its real drives, Debian's rclone over FUSE for the mount, in a
// private HOME and TMPDIR. A file still waiting for its upload reaches the server, the drive comes
// up again with the new credentials (after a move on its new folder), and a mount that cannot end
// refuses the change.

#include "connect_test_support.h"
#include "devserver_fixture.h"
#include "mount_guard.h"

#include "screens/zuno/zuno_connect_tab.h"
#include "services/cloud_drive_service.h"
#include "services/desktop_mount_service.h"
#include "services/session_manager.h"

#include <toolkit/button.h>
#include <toolkit/chip.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ConnectTest;
using TestSupport::DevServerFixture;
using TestSupport::runToEnd;

namespace {

const QString pageId = u"401"_s;

QString savedToken()
{
    return TestSupport::secureValues().value(CloudDriveService::tokenKey(pageId));
}

QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestConnectMounted : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _home;
    // Declared after the folder: what a failed test left mounted below it is released before it goes.
    TestSupport::MountGuard _mounts{_home.path()};
    TestSupport::TemporaryPreferences _preferences;
    DevServerFixture _server;
    std::unique_ptr<VantryApp> _app;
    QPointer<ZunoConnectTab> _tab;

    void answer(const QString &dialogName)
    {
        tk::Dialog *dialog = openDialog(_app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), dialogName);
        click(dialog->findChild<QAbstractButton *>(dialogName + u"Confirm"_s));
    }

    // The report of the action that just ran, with its colour; cleared afterwards.
    QString report(QColor *background)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 90000); }();
        tk::SnackBar *bar = currentSnack(*_app);
        if (!bar)
            return {};
        const QString text = bar->text();
        *background = bar->background();
        messenger(*_app)->clear();
        return text;
    }

    // The site mounted as a disk, its current folder.
    QString mounted()
    {
        DesktopMountService &service = DesktopMountService::instance();
        if (!service.isMountedPage(pageId))
            runToEnd(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        return service.localPathFor(pageId).value_or(QString());
    }

    // The digest of the token the running mount was started with, as its record keeps it.
    static QString recordedTokenHash()
    {
        const QString record = TestSupport::secureValues().value(DesktopMountService::mountRecordKey(pageId));
        return QJsonDocument::fromJson(record.toUtf8()).object().value(u"token"_s).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || QStandardPaths::findExecutable(u"rclone"_s).isEmpty()
            || QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty())
            QSKIP("needs rclone and FUSE to mount the drive");
        QVERIFY(_home.isValid());
        // Mount points, rclone's cache and logs stay inside this test's own folder.
        for (const char *name : {"HOME", "USERPROFILE"})
            qputenv(name, _home.path().toUtf8());
        QDir().mkpath(_home.filePath(u"tmp"_s));
        qputenv("TMPDIR", _home.filePath(u"tmp"_s).toUtf8());
        for (const char *name : {"XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qunsetenv(name);
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        setUpApplication();

        TestSupport::SeedAccount merchant{u"merchant"_s, u"merchant@example.test"_s, u"secret99"_s, {}, {}};
        merchant.sites.append({pageId, u"Atelier"_s, u"atelier.vantry.site"_s, {{u"index.html"_s, "<h1>Atelier</h1>"}},
                               false, {}, {}});
        _server.addAccount(merchant);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        _server.pointAppAt();
        const auto login = _server.signIn(u"merchant"_s, u"secret99"_s);
        QVERIFY(login);
        runToEnd(SessionManager::saveSession(login->uid, login->loginKey));

        seedConnection({});
        runToEnd(CloudDriveService::connect(u"Atelier"_s, pageId));
        _app = showApp();
        _tab = new ZunoConnectTab;
        host(*_app, _tab);
    }

    void cleanup()
    {
        // Also when a check failed: the next test starts with nothing mounted.
        const auto release = qScopeGuard([this] { TestSupport::releaseMountsBelow(_home.path()); });
        try {
            runToEnd(DesktopMountService::instance().unmountAll());
        } catch (const std::exception &e) {
            qWarning("unmount after the test: %s", e.what());
        }
    }

    void cleanupTestCase()
    {
        _app.reset();
        if (_home.isValid())
            TestSupport::releaseMountsBelow(_home.path());
        _server.stop();
    }

    // A rotation: the waiting file goes up with the old token, the drive comes up again on the
    // same folder with the new one, and the tab shows the new token.
    void rotationWhileMounted()
    {
        const QString folder = mounted();
        QVERIFY(!folder.isEmpty());
        const QString oldToken = savedToken();
        QVERIFY(writeFile(folder + u"/rotated.md"_s, "# written before the rotation\n"));

        click(find<tk::Button>(_tab, u"zunoGenerateNewToken"_s));
        answer(u"zunoRotateDialog"_s);
        QColor background;
        QCOMPARE(report(&background), u"New token generated"_s);
        QCOMPARE(background, QColor(0xFF16A34A));

        QCOMPARE(readFile(_server.driveDir(pageId) + u"/rotated.md"_s), QByteArray("# written before the rotation\n"));
        const QString token = savedToken();
        QVERIFY(!token.isEmpty() && token != oldToken);
        QVERIFY(labelText(_tab, u"zunoTokenValue"_s) == token);
        DesktopMountService &service = DesktopMountService::instance();
        QVERIFY(service.isMountedPage(pageId));
        QCOMPARE(service.localPathFor(pageId).value_or(QString()), folder);
        QCOMPARE(recordedTokenHash(), tokenHash(token));
        QCOMPARE(readFile(folder + u"/index.html"_s), QByteArray("<h1>Atelier</h1>"));
        QVERIFY(writeFile(folder + u"/after-rotation.md"_s, "# after\n"));
        runToEnd(service.unmountSite(pageId));
        QCOMPARE(readFile(_server.driveDir(pageId) + u"/after-rotation.md"_s), QByteArray("# after\n"));
    }

    // A move: the waiting file goes up, the drive comes up again on the new address's folder,
    // and the old folder is gone.
    void moveWhileMounted()
    {
        const QString folder = mounted();
        QVERIFY(folder.endsWith(u"/atelier.vantry.site"_s));
        QVERIFY(writeFile(folder + u"/moved.md"_s, "# written before the move\n"));

        click(find<tk::Chip>(_tab, u"zunoSubdomainChip:vantry.shop"_s));
        answer(u"zunoMoveDialog"_s);
        QColor background;
        QCOMPARE(report(&background), u"Site moved to atelier.vantry.shop"_s);
        QCOMPARE(background, QColor(0xFF16A34A));

        QCOMPARE(readFile(_server.driveDir(pageId) + u"/moved.md"_s), QByteArray("# written before the move\n"));
        DesktopMountService &service = DesktopMountService::instance();
        const QString moved = service.localPathFor(pageId).value_or(QString());
        QCOMPARE(moved, QFileInfo(folder).absolutePath() + u"/atelier.vantry.shop"_s);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(readFile(moved + u"/moved.md"_s), QByteArray("# written before the move\n"));
        QCOMPARE(recordedTokenHash(), tokenHash(savedToken()));
    }

    // A mount that cannot end (a terminal left in its folder) refuses the rotation with that
    // message: no new token, the old one still works, the drive stays mounted.
    void busyMountRefusesTheRotation()
    {
        const QString folder = mounted();
        const QString token = savedToken();
        QProcess user;
        user.setWorkingDirectory(folder);
        user.start(u"/bin/sleep"_s, {u"120"_s});
        QVERIFY(user.waitForStarted());
        const auto stop = qScopeGuard([&user] {
            user.kill();
            user.waitForFinished();
        });

        click(find<tk::Button>(_tab, u"zunoGenerateNewToken"_s));
        answer(u"zunoRotateDialog"_s);
        QColor background;
        QCOMPARE(report(&background), u"Bad state: "_s + MountStateError::busyText(folder));
        QCOMPARE(background, QColor(0xFFDC2626));
        QCOMPARE(savedToken(), token);
        QVERIFY(DesktopMountService::instance().isMountedPage(pageId));
        const QString user_ = QFileInfo(folder).fileName();
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", *WebDAVService::instance().host(), user_, token, {{"Depth", "0"}}), 207);
        QVERIFY(find<tk::Button>(_tab, u"zunoGenerateNewToken"_s)->isEnabled());
    }
};

QTEST_MAIN(TestConnectMounted)
#include "tst_connect_mounted.moc"

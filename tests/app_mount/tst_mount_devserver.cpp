// The whole road of "Mount as disk" on Linux: the devserver as the backend, CloudDriveService.resolve
// for the credentials, mountSite with Debian's rclone over FUSE on the devserver's own rclone serve
// of the site. A private HOME and TMPDIR hold the mount points, rclone's cache and its logs.
#include "devserver_fixture.h"
#include "mount_guard.h"
#include "mount_test_support.h"

#include <services/cloud_drive_service.h>
#include <services/desktop_mount_service.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>
#include <services/session_manager.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::DevServerFixture;
using TestSupport::failureOf;
using TestSupport::runToEnd;

class TestMountDevServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!MountTest::canMountFuse())
            QSKIP("Real FUSE mounts need /dev/fuse and fusermount3; this test does not run without them.");
        _stores = std::make_unique<MountTest::Stores>();
        TestSupport::SeedAccount erin{u"erin"_s, u"erin@example.test"_s, u"secret99"_s, {}, {}};
        erin.sites.append({u"501"_s, u"Erin Shop"_s, u"erin-shop.vantry.site"_s,
                           {{u"index.html"_s, "<h1>Erin</h1>"}}, false, {}, {}});
        _server.addAccount(erin);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        _server.pointAppAt();
        const auto login = _server.signIn(u"erin"_s, u"secret99"_s);
        QVERIFY(login);
        runToEnd(SessionManager::saveSession(login->uid, login->loginKey));
    }

    // Whatever a failed test left: no rclone serving, nothing mounted.
    void cleanup() { TestSupport::releaseMountsBelow(QDir::homePath()); }

    void cleanupTestCase() { _server.stop(); }

    void resolveMountWriteUnmount()
    {
        const DriveCredentials credentials = runToEnd(CloudDriveService::resolve(u"501"_s));
        QCOMPARE(credentials.user, u"erin-shop.vantry.site"_s);
        DesktopMountService &service = DesktopMountService::instance();
        QVERIFY(runToEnd(service.blockers()).isEmpty());
        runToEnd(service.mountSite(credentials));

        const QString mountPoint = QDir::homePath() + u"/Vantry Zuno/erin-shop.vantry.site"_s;
        QCOMPARE(service.localPathFor(u"501"_s).value_or(QString()), mountPoint);
        QVERIFY(MountTest::listedInMounts(mountPoint));
        const QList<qint64> serving = MountProcess::processesServing(mountPoint);
        QCOMPARE(serving.size(), 1);
        QCOMPARE(MountTest::readFile(mountPoint + u"/index.html"_s), QByteArray("<h1>Erin</h1>"));
        QVERIFY(QFileInfo(mountPoint + u"/vantry"_s).isDir()); // the platform's documentation

        // What an agent writes into the folder is on the site once Unmount returns.
        QVERIFY(MountTest::writeFile(mountPoint + u"/agent-notes.md"_s, "# Notes\n"));
        runToEnd(service.unmountSite(u"501"_s));
        QCOMPARE(MountTest::readFile(_server.driveDir(u"501"_s) + u"/agent-notes.md"_s), QByteArray("# Notes\n"));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
        QVERIFY(QTest::qWaitFor([&] { return !MountProcess::isRunning(serving.first()); }, 10000));
        QVERIFY(MountProcess::processesServing(mountPoint).isEmpty());
        QVERIFY(!service.isMountedPage(u"501"_s));
    }

    // The documentation folder is read-only: rclone keeps retrying the upload, so the drive stays
    // mounted with a message naming the log, until the file is taken out of the folder again.
    void aRefusedUploadKeepsTheDriveMounted()
    {
        const DriveCredentials credentials = runToEnd(CloudDriveService::resolve(u"501"_s));
        DesktopMountService &service = DesktopMountService::instance();
        runToEnd(service.mountSite(credentials));
        const QString mountPoint = *service.localPathFor(u"501"_s);
        QVERIFY(MountTest::writeFile(mountPoint + u"/vantry/mine.md"_s, "not allowed"));
        service.setUploadWaitLimit(std::chrono::milliseconds(15000));
        const QString log = service.logFileFor(u"erin-shop.vantry.site"_s);
        QCOMPARE(failureOf(service.unmountSite(u"501"_s)),
                 u"Bad state: Alcuni file non sono ancora stati caricati e per alcuni il server ha risposto con un errore: "
                 "il disco resta montato. Dettagli in "_s + log);
        QVERIFY(service.isMountedPage(u"501"_s));
        QVERIFY(MountTest::listedInMounts(mountPoint));
        QVERIFY(MountTest::readFile(log).contains("mine.md"));

        QVERIFY(QFile::remove(mountPoint + u"/vantry/mine.md"_s));
        runToEnd(service.unmountSite(u"501"_s));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
        QVERIFY(!QFileInfo::exists(_server.driveDir(u"501"_s) + u"/vantry/mine.md"_s));
        service.setUploadWaitLimit(std::chrono::milliseconds(30000));
    }

private:
    std::unique_ptr<MountTest::Stores> _stores;
    DevServerFixture _server;
};

int main(int argc, char **argv)
{
    QTemporaryDir root;
    MountTest::usePrivateHome(root);
    TestSupport::MountGuard mounts(root.path());
    QCoreApplication app(argc, argv);
    TestMountDevServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mount_devserver.moc"

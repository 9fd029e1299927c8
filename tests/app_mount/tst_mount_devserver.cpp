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
#include <services/mount_records.h>
#include <services/session_manager.h>
#include <services/webdav_service.h>
#include <services/website_service.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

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
        erin.sites.append({u"502"_s, u"Erin Atelier"_s, u"erin-atelier.vantry.site"_s,
                           {{u"index.html"_s, "<h1>Atelier</h1>"}}, false, {}, {}});
        _server.addAccount(erin);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        _server.pointAppAt();
        const auto login = _server.signIn(u"erin"_s, u"secret99"_s);
        QVERIFY(login);
        _login = *login;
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

    // A rotation or a move while the drive is mounted and a file still waits for its upload: the
    // mount ends first with everything uploaded under the old token, then comes up again with the
    // new credentials (after a move on the new address's folder), and the old token is dead.
    void tokenOrAddressChangeWhileMounted_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("rotation") << false;
        QTest::newRow("move") << true;
    }

    void tokenOrAddressChangeWhileMounted()
    {
        QFETCH(bool, move);
        const QString pageId = u"502"_s;
        DesktopMountService &service = DesktopMountService::instance();
        runToEnd(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        const QString before = *service.localPathFor(pageId);
        const QString oldUser = QFileInfo(before).fileName();
        const QString oldToken = savedToken(pageId);
        const QString name = move ? u"moved-while-mounted.md"_s : u"rotated-while-mounted.md"_s;
        // No waiting: rclone holds it for its write-back delay.
        QVERIFY(MountTest::writeFile(before + u'/' + name, "# waiting\n"));

        std::function<QCoro::Task<void>()> change = [pageId, move] { return changeOf(pageId, move); };
        const RemountOutcome outcome = runToEnd(service.changeCredentials(pageId, std::move(change)));
        QVERIFY(outcome.wasMounted);
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        QCOMPARE(MountTest::readFile(_server.driveDir(pageId) + u'/' + name), QByteArray("# waiting\n"));

        const QString token = savedToken(pageId);
        QVERIFY(!token.isEmpty() && token != oldToken);
        const QString after = *service.localPathFor(pageId);
        const QString user = QFileInfo(after).fileName();
        if (move) {
            QCOMPARE(user, u"erin-atelier.vantry.shop"_s);
            QVERIFY(!QFileInfo::exists(before));
            QVERIFY(!MountTest::listedInMounts(before));
        } else {
            QCOMPARE(after, before);
        }
        QVERIFY(MountTest::listedInMounts(after));
        QCOMPARE(MountTest::readFile(after + u'/' + name), QByteArray("# waiting\n"));
        // The mount runs on the new token: what is written now goes up too.
        QVERIFY(MountTest::writeFile(after + u"/after-change.md"_s, "# after\n"));
        runToEnd(service.unmountSite(pageId));
        QCOMPARE(MountTest::readFile(_server.driveDir(pageId) + u"/after-change.md"_s), QByteArray("# after\n"));
        const QString host = runToEnd(CloudDriveService::resolve(pageId)).url;
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", host, oldUser, oldToken, {{"Depth", "0"}}), 401);
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", host, user, token, {{"Depth", "0"}}), 207);
    }

    // A saved token the server no longer takes: the mount comes up without reaching the drive,
    // so it is ended and the failure says a new token is needed. An unreachable server: its own
    // message. Nothing stays mounted either way.
    void refusedTokenAndUnreachableServer()
    {
        DesktopMountService &service = DesktopMountService::instance();
        const DriveCredentials good = runToEnd(CloudDriveService::resolve(u"501"_s));
        DriveCredentials refused = good;
        refused.token = u"not-the-token"_s;
        const QString mountPoint = QDir::homePath() + u"/Vantry Zuno/erin-shop.vantry.site"_s;
        const std::exception_ptr failure = TestSupport::exceptionOf(service.mountSite(refused));
        try {
            std::rethrow_exception(failure);
        } catch (const MountTokenRefused &e) {
            QCOMPARE(e.toString(), u"Bad state: Il server ha rifiutato il token del disco di erin-shop.vantry.site: serve un nuovo token."_s);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(!service.isMountedPage(u"501"_s));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
        QVERIFY(!QFileInfo::exists(mountPoint));
        QVERIFY(MountProcess::processesServing(mountPoint).isEmpty());

        DriveCredentials unreachable = good;
        unreachable.url = u"http://127.0.0.1:9/"_s;
        QCOMPARE(failureOf(service.mountSite(unreachable)),
                 u"Bad state: Il disco non risponde: il server non e` raggiungibile, quindi il disco non e` stato montato. "
                 "Dettagli in "_s + service.logFileFor(u"erin-shop.vantry.site"_s));
        QVERIFY(!service.isMountedPage(u"501"_s));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
        QVERIFY(!QFileInfo::exists(mountPoint));
    }

    // rclone ended hard with a file in its cache, and the token changed behind the app's back:
    // the saved one is refused, a new one is issued (the picker's offer), and the next mount
    // uploads the file with it.
    void newTokenAfterARefusal()
    {
        const QString pageId = u"501"_s;
        DesktopMountService &service = DesktopMountService::instance();
        runToEnd(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        const QString mountPoint = *service.localPathFor(pageId);
        QVERIFY(MountTest::writeFile(mountPoint + u"/stranded.md"_s, "# stranded\n"));
        QVERIFY2(QTest::qWaitFor([&] { return uploadsQueued(pageId) == 1; }, 30000), "the upload was never queued");
        const qint64 pid = MountProcess::processesServing(mountPoint).value(0);
        MountProcess::kill(pid);
        QVERIFY(QTest::qWaitFor([&] { return !MountProcess::isRunning(pid); }, 10000));
        QVERIFY(!QFileInfo::exists(_server.driveDir(pageId) + u"/stranded.md"_s));

        const auto [status, answer] = _server.website(_login, u"webdav_access"_s, {{u"pageId"_s, pageId}, {u"rotate"_s, u"1"_s}});
        QCOMPARE(status, 200);
        const std::exception_ptr refused = TestSupport::exceptionOf(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        try {
            std::rethrow_exception(refused);
        } catch (const MountTokenRefused &) {
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        runToEnd(CloudDriveService::connect(u"Erin Shop"_s, pageId, true));
        const MountedDrive drive = runToEnd(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        QVERIFY2(!drive.notice, qPrintable(drive.notice.value_or(QString())));
        // rclone uploads it with the new mount (after its write-back delay).
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(_server.driveDir(pageId) + u"/stranded.md"_s) == "# stranded\n"; }, 60000),
                 "the new mount's rclone never uploaded the file");
        runToEnd(service.unmountSite(pageId));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
    }

    // An address that is not https (plain http only to this machine) never gets the token: the
    // mount is refused before a folder, a process or a record exists.
    void addressWithoutHttps_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::newRow("http to another machine") << u"http"_s << u"drive.example.com"_s;
        QTest::newRow("http to a name that starts like this machine") << u"http"_s << u"127.0.0.1.example.com"_s;
        QTest::newRow("ftp to this machine") << u"ftp"_s << u"127.0.0.1"_s;
    }

    void addressWithoutHttps()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        const QString pageId = u"502"_s;
        DesktopMountService &service = DesktopMountService::instance();
        DriveCredentials credentials = runToEnd(CloudDriveService::resolve(pageId));
        QUrl url(credentials.url);
        url.setScheme(scheme);
        url.setHost(host);
        credentials.url = url.toString();
        TestSupport::secureValues().remove(DesktopMountService::mountRecordKey(pageId));
        const QString mountPoint = QDir::homePath() + u"/Vantry Zuno/"_s + credentials.user;
        QVERIFY(!QFileInfo::exists(mountPoint));

        QCOMPARE(failureOf(service.mountSite(credentials)),
                 u"Bad state: Il disco si monta solo da un indirizzo https (http solo verso questo computer), perche` il "
                 "token viaggia con ogni richiesta: "_s
                     + url.toString());
        QVERIFY(!QFileInfo::exists(mountPoint));
        QVERIFY(!service.isMountedPage(pageId));
        QVERIFY(TestSupport::rcloneMountsBelow(QDir::homePath()).isEmpty());
        QVERIFY(TestSupport::fuseMountsBelow(QDir::homePath()).isEmpty());
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(pageId)));
    }

    // The token was changed elsewhere (another device, the web backend) while a file waited in
    // the mount: its uploads are refused for good. A new token still goes through: the mount on
    // the dead token ends without waiting for what it cannot upload, and the mount with the new
    // token (rclone's same remote and cache) uploads the file.
    void tokenChangedElsewhereWhileAFileWaited()
    {
        const QString pageId = u"502"_s;
        DesktopMountService &service = DesktopMountService::instance();
        runToEnd(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        const QString mountPoint = *service.localPathFor(pageId);
        const QString oldToken = savedToken(pageId);
        QVERIFY(MountTest::writeFile(mountPoint + u"/refused-upload.md"_s, "# refused at first\n"));
        rotateElsewhere(pageId);
        service.setUploadWaitLimit(std::chrono::milliseconds(25000));
        const auto restoreLimit = qScopeGuard([&service] { service.setUploadWaitLimit(std::chrono::milliseconds(30000)); });

        std::function<QCoro::Task<void>()> change = [pageId] { return CloudDriveService::connect(u"Erin"_s, pageId, true); };
        QElapsedTimer clock;
        clock.start();
        const qsizetype runsBefore = MountTest::rcloneVerbs().size();
        const RemountOutcome outcome = runToEnd(service.changeCredentials(pageId, std::move(change)));
        // rclone itself uploads it with the new mount: the app ran rclone only to obscure and mount
        // (the devserver serves the drive with rclone of its own).
        const QStringList runs = MountTest::rcloneVerbs().mid(runsBefore);
        QVERIFY2(!runs.isEmpty() && std::all_of(runs.cbegin(), runs.cend(), [](const QString &verb) {
                     return verb == u"obscure" || verb == u"mount" || verb == u"serve"; // the devserver's own
                 }),
                 qPrintable(runs.join(u' ')));
        QVERIFY(outcome.wasMounted);
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        QVERIFY2(!outcome.notice, qPrintable(outcome.notice.value_or(QString())));
        QVERIFY2(clock.elapsed() < 25000, "the mount on the dead token waited for uploads it could never make");
        QVERIFY2(QTest::qWaitFor([&] {
                     return MountTest::readFile(_server.driveDir(pageId) + u"/refused-upload.md"_s) == "# refused at first\n";
                 }, 60000),
                 "the new mount's rclone never uploaded the file");
        const QString token = savedToken(pageId);
        QVERIFY(!token.isEmpty() && token != oldToken);
        QVERIFY(service.isMountedPage(pageId));
        QCOMPARE(recordedTokenHash(pageId), sha256(token));
        runToEnd(service.unmountSite(pageId));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
    }

    // The token was changed elsewhere while the drive was mounted, and a file is written after
    // that: rclone's upload of it is refused. The unmount says at once that the server no longer
    // takes this drive's token, and the drive stays mounted with the file; a new token (the
    // picker's offer) ends the mount, mounts again, and rclone uploads the file.
    void tokenRotatedElsewhereThenUnmount()
    {
        const QString pageId = u"501"_s;
        DesktopMountService &service = DesktopMountService::instance();
        runToEnd(service.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        const QString mountPoint = *service.localPathFor(pageId);
        const QString user = QFileInfo(mountPoint).fileName();
        rotateElsewhere(pageId);
        QVERIFY(MountTest::writeFile(mountPoint + u"/after-rotation.md"_s, "# written after the rotation\n"));
        service.setUploadWaitLimit(std::chrono::milliseconds(40000));
        const auto restoreLimit = qScopeGuard([&service] { service.setUploadWaitLimit(std::chrono::milliseconds(30000)); });

        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure = TestSupport::exceptionOf(service.unmountSite(pageId));
        try {
            std::rethrow_exception(failure);
        } catch (const MountTokenRefused &e) {
            QCOMPARE(e.toString(),
                     u"Bad state: Il server non accetta piu` il token del disco di "_s + user
                         + u", quindi rclone non puo` caricare i file che attendono: il disco resta montato e non si "
                           "perde nulla. Con un nuovo token il disco si monta di nuovo e rclone li carica. Dettagli in "_s
                         + service.logFileFor(user));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY2(clock.elapsed() < 30000, "the unmount waited out its bound");
        QVERIFY(service.isMountedPage(pageId));
        QVERIFY(MountTest::listedInMounts(mountPoint));
        QCOMPARE(MountTest::readFile(mountPoint + u"/after-rotation.md"_s), QByteArray("# written after the rotation\n"));
        QVERIFY(!QFileInfo::exists(_server.driveDir(pageId) + u"/after-rotation.md"_s));

        std::function<QCoro::Task<void>()> change = [pageId] { return CloudDriveService::connect(u"Erin Shop"_s, pageId, true); };
        const RemountOutcome outcome = runToEnd(service.changeCredentials(pageId, std::move(change)));
        QVERIFY(outcome.wasMounted);
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        QVERIFY(service.isMountedPage(pageId));
        runToEnd(service.unmountSite(pageId));
        QCOMPARE(MountTest::readFile(_server.driveDir(pageId) + u"/after-rotation.md"_s),
                 QByteArray("# written after the rotation\n"));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
    }

    // A mount of an earlier run whose token was changed elsewhere is not usable: the next run does
    // not show it mounted (restore) or does not take it over (a mount with the saved token fails
    // as refused). Either way it ends, its file stays in the cache, and the mount with a new
    // token uploads it.
    void earlierMountOnAChangedToken_data()
    {
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("restore") << false;
        QTest::newRow("take-over") << true;
    }

    void earlierMountOnAChangedToken()
    {
        QFETCH(bool, takeOver);
        const QString pageId = u"501"_s;
        const QString name = takeOver ? u"taken-over.md"_s : u"restored.md"_s;
        QString mountPoint;
        {
            DesktopMountService earlier(MountPlatform::forThisSystem());
            runToEnd(earlier.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
            mountPoint = *earlier.localPathFor(pageId);
        }
        rotateElsewhere(pageId);
        // Written after the change: rclone's upload of it is refused.
        QVERIFY(MountTest::writeFile(mountPoint + u'/' + name, "# waiting\n"));
        QVERIFY2(QTest::qWaitFor([&] { return uploadsQueued(pageId) == 1; }, 30000), "the upload was never queued");

        DesktopMountService next(MountPlatform::forThisSystem());
        if (takeOver) {
            const std::exception_ptr refused = TestSupport::exceptionOf(next.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
            try {
                std::rethrow_exception(refused);
            } catch (const MountTokenRefused &) {
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
        } else {
            runToEnd(next.restore());
        }
        QVERIFY(!next.isMountedPage(pageId));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
        QVERIFY(!QFileInfo::exists(mountPoint));
        QVERIFY(TestSupport::rcloneMountsBelow(QDir::homePath()).isEmpty());
        QVERIFY(!QFileInfo::exists(_server.driveDir(pageId) + u'/' + name));

        runToEnd(CloudDriveService::connect(u"Erin Shop"_s, pageId, true));
        const MountedDrive drive = runToEnd(next.mountSite(runToEnd(CloudDriveService::resolve(pageId))));
        QVERIFY2(!drive.notice, qPrintable(drive.notice.value_or(QString())));
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(_server.driveDir(pageId) + u'/' + name) == "# waiting\n"; }, 60000),
                 "the new mount's rclone never uploaded the file");
        runToEnd(next.unmountSite(pageId));
        QVERIFY(!MountTest::listedInMounts(mountPoint));
    }

private:
    // The backend issues a new token for the site without the app knowing: the saved one is dead.
    void rotateElsewhere(const QString &pageId)
    {
        const auto [status, answer] = _server.website(_login, u"webdav_access"_s, {{u"pageId"_s, pageId}, {u"rotate"_s, u"1"_s}});
        QCOMPARE(status, 200);
        QVERIFY(!answer.value(u"feedback"_s).toObject().value(u"token"_s).toString().isEmpty());
    }

    static QString sha256(const QString &text)
    {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
    }

    static QString recordedTokenHash(const QString &pageId)
    {
        const std::optional<MountRecord> record = runToEnd(MountRecords::read(pageId));
        return record ? record->tokenHash : QString();
    }

    static QString savedToken(const QString &pageId)
    {
        return TestSupport::secureValues().value(CloudDriveService::tokenKey(pageId));
    }

    // A rotation, or the Connect tab's move to the free subdomain ".vantry.shop".
    static QCoro::Task<void> changeOf(QString pageId, bool move)
    {
        if (!move) {
            co_await CloudDriveService::connect(u"Erin"_s, pageId, true);
            co_return;
        }
        co_await WebsiteService::updateFreeSubdomain(u"vantry.shop"_s, pageId);
        co_await CloudDriveService::forgetToken(pageId);
        co_await CloudDriveService::connect(u"Erin"_s, pageId);
    }

    static int uploadsQueued(const QString &pageId)
    {
        const std::optional<MountRecord> record = runToEnd(MountRecords::read(pageId));
        if (!record)
            return -1;
        const std::optional<int> pending = runToEnd(record->control.pendingUploads());
        return pending.value_or(-1);
    }

    std::unique_ptr<MountTest::Stores> _stores;
    DevServerFixture _server;
    DevServerFixture::Login _login;
};

int main(int argc, char **argv)
{
    QTemporaryDir root;
    MountTest::usePrivateHome(root);
    MountTest::noteRcloneRuns(root);
    TestSupport::MountGuard mounts(root.path());
    QCoreApplication app(argc, argv);
    TestMountDevServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mount_devserver.moc"

// Real mounts: Debian's rclone over FUSE against a real `rclone serve webdav`, in a private HOME
// and TMPDIR. A file written through the mount reaches the server, also when the mount is ended at
// once or at sign-out; a hard-killed mount leaves its file for the next mount; a mount left by an
// app process that ended is taken over by the next; a stalled server ends the bounded wait with
// the message while the event loop runs; every stop is clean (rclone exits with 0, nothing stays
// mounted).
#include "dav_servers.h"
#include "mount_guard.h"
#include "mount_test_support.h"

#include <services/desktop_mount_service.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>
#include <services/rclone_control.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;
using TestSupport::failureOf;
using TestSupport::runToEnd;

namespace {

// The private home, made before anything reads HOME.
QTemporaryDir *privateRoot = nullptr;

QString homeDir()
{
    return privateRoot->filePath(u"home"_s);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// rclone was started on its own, so this test (a subreaper) is its parent now: its exit code.
int exitCodeOf(qint64 pid)
{
    int status = 0;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const pid_t done = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (done == pid_t(pid))
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -1000 - errno;
        QTest::qWait(50);
    }
    return -1;
}

// One site: a real WebDAV server for its user, and its credentials.
struct Site
{
    Site(const QString &pageId, const QString &user) : server(DavServer::Kind::Rclone)
    {
        credentials = DriveCredentials{pageId, QString(), user, u"tok-"_s + QString::number(QRandomGenerator::global()->generate())};
    }

    bool start(QString *error)
    {
        if (!server.start(credentials.user, credentials.token, error))
            return false;
        credentials.url = server.baseUrl();
        return true;
    }

    QString mountPoint() const { return homeDir() + u"/Vantry Zuno/"_s + credentials.user; }
    QString onServer(const QString &name) const { return server.dataDir() + u'/' + name; }
    QString log() const { return homeDir() + u"/.local/state/vantry-zuno/logs/vantry-zuno-"_s + credentials.user + u".log"_s; }

    DavServer server;
    DriveCredentials credentials;
};

} // namespace

class TestMountFuse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!MountTest::canMountFuse())
            QSKIP("Real FUSE mounts need /dev/fuse and fusermount3; neither test runs without them.");
        QVERIFY2(!QStandardPaths::findExecutable(u"rclone"_s).isEmpty(), "rclone is not installed");
        QCOMPARE(QDir::homePath(), homeDir());
        _stores = std::make_unique<MountTest::Stores>();
    }

    void init() { _stores->reset(); }

    // Whatever a failed test left: no rclone serving, nothing mounted.
    void cleanup() { TestSupport::releaseMountsBelow(homeDir()); }

    void writtenFileReachesServer()
    {
        Site site(u"1"_s, u"alpha.example"_s);
        startSite(site);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        QVERIFY(MountTest::listedInMounts(site.mountPoint()));
        QCOMPARE(service.localPathFor(u"1"_s).value_or(QString()), site.mountPoint());
        const QList<qint64> serving = MountProcess::processesServing(site.mountPoint());
        QCOMPARE(serving.size(), 1);

        const QByteArray content = "hello through the mount\n";
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/hello.txt"_s, content));
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(site.onServer(u"hello.txt"_s)) == content; }, 60000),
                 "the file never reached the server");

        runToEnd(service.unmountSite(u"1"_s));
        expectCleanStop(site, serving.first());
        QVERIFY(!service.isMountedPage(u"1"_s));
    }

    void unmountAtOnceKeepsTheFile()
    {
        Site site(u"2"_s, u"beta.example"_s);
        startSite(site);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(pid > 0);

        const QByteArray content = randomBytes(300 * 1024);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/report.bin"_s, content));
        QVERIFY(QDir(site.mountPoint()).mkpath(u"sub"_s));
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/sub/notes.txt"_s, "second file"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(MountTest::writeFile(site.mountPoint() + u"/sub/n%1.txt"_s.arg(i), QByteArray::number(i)));
        runToEnd(service.unmountSite(u"2"_s));
        // No waiting here: the unmount itself waited for the uploads.
        QCOMPARE(MountTest::readFile(site.onServer(u"report.bin"_s)), content);
        QCOMPARE(MountTest::readFile(site.onServer(u"sub/notes.txt"_s)), QByteArray("second file"));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(MountTest::readFile(site.onServer(u"sub/n%1.txt"_s.arg(i))), QByteArray::number(i));
        expectCleanStop(site, pid);
    }

    void signOutWithTwoSites()
    {
        Site one(u"3"_s, u"one.example"_s);
        Site two(u"4"_s, u"two.example"_s);
        startSite(one);
        startSite(two);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(one.credentials));
        runToEnd(service.mountSite(two.credentials));
        const qint64 pidOne = MountProcess::processesServing(one.mountPoint()).value(0);
        const qint64 pidTwo = MountProcess::processesServing(two.mountPoint()).value(0);
        QVERIFY(pidOne > 0 && pidTwo > 0 && pidOne != pidTwo);

        QVERIFY(MountTest::writeFile(one.mountPoint() + u"/a.txt"_s, "first site"));
        QVERIFY(MountTest::writeFile(two.mountPoint() + u"/b.txt"_s, "second site"));
        runToEnd(service.unmountAll());
        QCOMPARE(MountTest::readFile(one.onServer(u"a.txt"_s)), QByteArray("first site"));
        QCOMPARE(MountTest::readFile(two.onServer(u"b.txt"_s)), QByteArray("second site"));
        expectCleanStop(one, pidOne);
        expectCleanStop(two, pidTwo);
        QVERIFY(!service.isMountedPage(u"3"_s));
        QVERIFY(!service.isMountedPage(u"4"_s));
    }

    void hardKilledMountLeavesFileForNextMount()
    {
        Site site(u"5"_s, u"gamma.example"_s);
        startSite(site);
        auto crashed = std::make_unique<DesktopMountService>(MountPlatform::forThisSystem());
        runToEnd(crashed->mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(pid > 0);

        const QByteArray content = randomBytes(64 * 1024);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/pending.bin"_s, content));
        // The close reaches rclone after close() has returned, and rclone then rewrites the file's
        // cache record in place: killed in the middle of that, it loses the file. A crash after it
        // has queued the upload is the one that must lose nothing.
        QVERIFY2(QTest::qWaitFor([&] { return uploadsQueued(u"5"_s) == 1; }, 30000), "the upload was never queued");
        ::kill(pid_t(pid), SIGKILL);
        QCOMPARE(exitCodeOf(pid), 128 + SIGKILL);
        QVERIFY(!QFileInfo::exists(site.onServer(u"pending.bin"_s)));
        QVERIFY2(cachedCopies(u"pending.bin"_s) >= 1, "the file is not in rclone's cache");
        QVERIFY(MountTest::listedInMounts(site.mountPoint())); // a dead mount, as the kernel leaves it

        // The app goes too, as in a crash; the next run mounts the site and uploads what waited.
        crashed.reset();
        DesktopMountService next(MountPlatform::forThisSystem());
        runToEnd(next.mountSite(site.credentials));
        const QList<qint64> serving = MountProcess::processesServing(site.mountPoint());
        QCOMPARE(serving.size(), 1);
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(site.onServer(u"pending.bin"_s)) == content; }, 60000),
                 "the file left in the cache was never uploaded");
        runToEnd(next.unmountSite(u"5"_s));
        expectCleanStop(site, serving.first());

        // Unmounting a site whose rclone died under the same run is clean as well.
        runToEnd(next.mountSite(site.credentials));
        const qint64 again = MountProcess::processesServing(site.mountPoint()).value(0);
        ::kill(pid_t(again), SIGKILL);
        QCOMPARE(exitCodeOf(again), 128 + SIGKILL);
        runToEnd(next.unmountSite(u"5"_s));
        QVERIFY(!MountTest::listedInMounts(site.mountPoint()));
        QVERIFY(!next.isMountedPage(u"5"_s));
    }

    void mountOutlivesTheAppAndIsTakenOver()
    {
        Site site(u"6"_s, u"delta.example"_s);
        startSite(site);
        const QString storeFile = privateRoot->filePath(u"keychain.json"_s);
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QString::fromUtf8(MOUNT_APP_HELPER), QStringList());
        QVERIFY(app.waitForStarted(10000));
        const QJsonObject job{{u"pageId"_s, site.credentials.pageId}, {u"url"_s, site.credentials.url},
                              {u"user"_s, site.credentials.user}, {u"token"_s, site.credentials.token},
                              {u"storeFile"_s, storeFile}};
        app.write(QJsonDocument(job).toJson(QJsonDocument::Compact));
        app.closeWriteChannel();
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.readAllStandardOutput().trimmed(), QByteArray("mounted"));

        // The app's process is gone; its mount is not.
        QVERIFY(MountTest::listedInMounts(site.mountPoint()));
        const QList<qint64> before = MountProcess::processesServing(site.mountPoint());
        QCOMPARE(before.size(), 1);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/while-closed.txt"_s, "written while the app was closed"));

        // The next run starts from what the keychain kept.
        const QJsonObject stored = QJsonDocument::fromJson(MountTest::readFile(storeFile)).object();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            TestSupport::secureValues().insert(it.key(), it.value().toString());
        DesktopMountService next(MountPlatform::forThisSystem());
        QVERIFY(!next.isMountedPage(u"6"_s));
        runToEnd(next.mountSite(site.credentials));
        QVERIFY(next.isMountedPage(u"6"_s));
        QCOMPARE(MountProcess::processesServing(site.mountPoint()), before); // one rclone, the same

        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/after.txt"_s, "written after the take-over"));
        runToEnd(next.unmountSite(u"6"_s));
        QCOMPARE(MountTest::readFile(site.onServer(u"while-closed.txt"_s)), QByteArray("written while the app was closed"));
        QCOMPARE(MountTest::readFile(site.onServer(u"after.txt"_s)), QByteArray("written after the take-over"));
        expectCleanStop(site, before.first());
    }

    void stalledServerEndsTheWaitWithTheMessage()
    {
        Site site(u"7"_s, u"stalled.example"_s);
        startSite(site);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(pid > 0);

        // Written while the server answers (creating a file looks the folder up on the server);
        // the upload, after rclone's write-back delay, then meets a server that no longer answers.
        const QByteArray content = randomBytes(32 * 1024);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/stuck.bin"_s, content));
        const qint64 serverPid = site.server.processId();
        QVERIFY(serverPid > 0);
        ::kill(pid_t(serverPid), SIGSTOP);
        struct Resume
        {
            qint64 pid;
            ~Resume() { ::kill(pid_t(pid), SIGCONT); }
        } resume{serverPid};

        service.setUploadWaitLimit(std::chrono::milliseconds(9000));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(100);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(service.unmountSite(u"7"_s)),
                 u"Bad state: Alcuni file sono ancora in caricamento: il disco resta montato. Riprova tra poco. Dettagli in "_s
                     + site.log());
        QVERIFY(clock.elapsed() >= 8500);
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks))); // the event loop never stopped
        ticker.stop();
        QVERIFY(service.isMountedPage(u"7"_s));
        QVERIFY(MountTest::listedInMounts(site.mountPoint()));
        QVERIFY(MountProcess::isRunning(pid));
        QVERIFY(!QFileInfo::exists(site.onServer(u"stuck.bin"_s)));
        QVERIFY(cachedCopies(u"stuck.bin"_s) >= 1); // nothing deleted

        ::kill(pid_t(serverPid), SIGCONT);
        service.setUploadWaitLimit(std::chrono::milliseconds(120000));
        runToEnd(service.unmountSite(u"7"_s));
        QCOMPARE(MountTest::readFile(site.onServer(u"stuck.bin"_s)), content);
        expectCleanStop(site, pid);
    }

    void busyMountIsKeptUntilFreed()
    {
        Site site(u"8"_s, u"busy.example"_s);
        startSite(site);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/kept.txt"_s, "kept"));

        QProcess user; // a terminal left in the mounted folder
        user.setWorkingDirectory(site.mountPoint());
        user.start(u"/bin/sleep"_s, {u"120"_s});
        QVERIFY(user.waitForStarted());
        QCOMPARE(failureOf(service.unmountSite(u"8"_s)), u"Bad state: "_s + MountStateError::busyText(site.mountPoint()));
        QVERIFY(service.isMountedPage(u"8"_s));
        QVERIFY(MountTest::listedInMounts(site.mountPoint()));
        QVERIFY(MountProcess::isRunning(pid));
        QCOMPARE(MountTest::readFile(site.onServer(u"kept.txt"_s)), QByteArray("kept")); // its uploads were done first

        user.kill();
        QVERIFY(user.waitForFinished());
        runToEnd(service.unmountSite(u"8"_s));
        expectCleanStop(site, pid);
    }

private:
    void startSite(Site &site)
    {
        QString error;
        QVERIFY2(site.start(&error), qPrintable(error));
    }

    // rclone ended with 0 and nothing is left mounted or serving.
    void expectCleanStop(const Site &site, qint64 pid)
    {
        QVERIFY(!MountTest::listedInMounts(site.mountPoint()));
        QVERIFY(MountProcess::processesServing(site.mountPoint()).isEmpty());
        QCOMPARE(exitCodeOf(pid), 0);
        QVERIFY(!MountTest::readFile(site.log()).contains("ERROR : Failed"));
    }

    // Uploads waiting for rclone's write-back delay, as the mount's remote control reports them.
    static int uploadsQueued(const QString &pageId)
    {
        const QString record = TestSupport::secureValues().value(DesktopMountService::mountRecordKey(pageId));
        const QJsonObject json = QJsonDocument::fromJson(record.toUtf8()).object();
        const RcloneControl control = RcloneControl::fromJson(json.value(u"control"_s).toObject());
        const std::optional<QJsonObject> stats = runToEnd(control.call(u"vfs/stats"_s));
        return stats ? stats->value(u"diskCache"_s).toObject().value(u"uploadsQueued"_s).toInt(-1) : -1;
    }

    int cachedCopies(const QString &name) const
    {
        int found = 0;
        QDirIterator it(homeDir() + u"/.local/state/vantry-zuno/rclone-cache"_s, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found += it.next().endsWith(u'/' + name) ? 1 : 0;
        return found;
    }

    std::unique_ptr<MountTest::Stores> _stores;
};

int main(int argc, char **argv)
{
    // A private HOME and TMPDIR before anything reads them: mount points, rclone's cache and logs.
    QTemporaryDir root;
    privateRoot = &root;
    MountTest::usePrivateHome(root);
    // Before the subreaper: the guard's watcher must not become this test's child, or a time-out's kill reaches it.
    TestSupport::MountGuard mounts(root.path());
    // rclone starts on its own; as a subreaper this test becomes its parent and sees its exit code.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    TestMountFuse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mount_fuse.moc"

// Real mounts: Debian's rclone over FUSE against a real `rclone serve webdav`, in a private HOME
// and TMPDIR. A file written through the mount reaches the server, also when the mount is ended at
// once or at sign-out; a hard-killed mount leaves its file (whole or in part) for rclone's next
// mount of the site, whatever its token, and the app never uploads from the cache itself; a mount
// left by an app process that ended is taken over by the next; a stalled server ends the bounded
// wait with the message while the event loop runs, and a hung rclone never holds it; every stop is
// clean (rclone exits with 0, nothing stays mounted).
#include "dav_servers.h"
#include "mount_guard.h"
#include "mount_test_support.h"
#include "tied_process.h"

#include <services/desktop_mount_service.h>
#include <services/mount_cache.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>
#include <services/rclone_control.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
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

// The app ran rclone for nothing but obscuring tokens and mounting (the test's servers aside)
// since the runs noted so far were that many: what a mount left, rclone itself uploads.
bool onlyMountsRanSince(qsizetype before)
{
    const QStringList runs = MountTest::rcloneVerbs().mid(before);
    return std::all_of(runs.cbegin(), runs.cend(), [](const QString &verb) {
        return verb == u"obscure" || verb == u"mount" || verb == u"serve";
    });
}

// Sends SIGCONT to a stopped process when it goes, or after a while at the latest: a call that the
// stopped rclone holds (on the test's own thread too) then returns.
class Resumer
{
public:
    Resumer(qint64 pid, std::chrono::seconds latest)
        : _thread([this, pid, latest] {
              std::unique_lock lock(_mutex);
              _wake.wait_for(lock, latest, [this] { return _done; });
              ::kill(pid_t(pid), SIGCONT);
          })
    {
    }
    ~Resumer()
    {
        {
            std::lock_guard lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::thread _thread;
};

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
        mountInAnEarlierRun(site);
        if (QTest::currentTestFailed())
            return;

        // The app's process is gone; its mount is not.
        QVERIFY(MountTest::listedInMounts(site.mountPoint()));
        const QList<qint64> before = MountProcess::processesServing(site.mountPoint());
        QCOMPARE(before.size(), 1);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/while-closed.txt"_s, "written while the app was closed"));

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

    // The next run of the app knows the mounts an earlier one left (their records are indexed),
    // and its sign-out ends them with the no-loss wait.
    void earlierRunThenSignOut()
    {
        Site one(u"11"_s, u"earlier-one.example"_s);
        Site two(u"12"_s, u"earlier-two.example"_s);
        startSite(one);
        startSite(two);
        mountInAnEarlierRun(one);
        mountInAnEarlierRun(two);
        if (QTest::currentTestFailed())
            return;
        const qint64 pidOne = MountProcess::processesServing(one.mountPoint()).value(0);
        const qint64 pidTwo = MountProcess::processesServing(two.mountPoint()).value(0);
        QVERIFY(pidOne > 0 && pidTwo > 0);
        QVERIFY(MountTest::writeFile(one.mountPoint() + u"/left.txt"_s, "written before the sign-out"));

        DesktopMountService next(MountPlatform::forThisSystem());
        runToEnd(next.restore());
        QVERIFY(next.isMountedPage(u"11"_s));
        QVERIFY(next.isMountedPage(u"12"_s));
        QCOMPARE(next.localPathFor(u"12"_s).value_or(QString()), two.mountPoint());

        // A sign-out in a run that never looked ends them too.
        DesktopMountService signingOut(MountPlatform::forThisSystem());
        runToEnd(signingOut.unmountAll());
        QCOMPARE(MountTest::readFile(one.onServer(u"left.txt"_s)), QByteArray("written before the sign-out"));
        expectCleanStop(one, pidOne);
        expectCleanStop(two, pidTwo);
        QVERIFY(!QFileInfo::exists(one.mountPoint()));
        QVERIFY(!TestSupport::secureValues().contains(u"zuno_mount_index"_s));
    }

    // A mount whose rclone was killed is not mounted any more: the next mountSite of the same run
    // releases it, uploads what the dead one held, and mounts anew.
    void killedThenMountedAgainInTheSameRun()
    {
        Site site(u"13"_s, u"killed.example"_s);
        startSite(site);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/held.txt"_s, "held by the dead one"));
        QVERIFY2(QTest::qWaitFor([&] { return uploadsQueued(u"13"_s) == 1; }, 30000), "the upload was never queued");
        ::kill(pid_t(pid), SIGKILL);
        QCOMPARE(exitCodeOf(pid), 128 + SIGKILL);
        QVERIFY(MountTest::listedInMounts(site.mountPoint())); // "Transport endpoint is not connected"
        QVERIFY(!service.isMountedPage(u"13"_s));
        QVERIFY(!service.localPathFor(u"13"_s));

        runToEnd(service.mountSite(site.credentials));
        const QList<qint64> serving = MountProcess::processesServing(site.mountPoint());
        QCOMPARE(serving.size(), 1);
        QVERIFY(serving.first() != pid);
        QVERIFY(service.isMountedPage(u"13"_s));
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(site.onServer(u"held.txt"_s)) == "held by the dead one"; }, 60000),
                 "what the dead mount held never reached the server");
        QStringList names = QDir(site.mountPoint()).entryList(QDir::Files);
        QVERIFY2(names.contains(u"held.txt"_s), qPrintable(names.join(u',')));
        runToEnd(service.unmountSite(u"13"_s));
        expectCleanStop(site, serving.first());
    }

    // The token changed between two runs while a file still waited in the cache (rclone ended
    // hard): the next mount, with the new token, uploads it.
    void tokenChangedWhileAFileWaited()
    {
        Site site(u"14"_s, u"rotated.example"_s);
        startSite(site);
        auto crashed = std::make_unique<DesktopMountService>(MountPlatform::forThisSystem());
        runToEnd(crashed->mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        const QByteArray content = randomBytes(48 * 1024);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/waiting.bin"_s, content));
        QVERIFY2(QTest::qWaitFor([&] { return uploadsQueued(u"14"_s) == 1; }, 30000), "the upload was never queued");
        ::kill(pid_t(pid), SIGKILL);
        QCOMPARE(exitCodeOf(pid), 128 + SIGKILL);
        crashed.reset();

        // The server issued another token meanwhile.
        site.credentials.token = u"rotated-"_s + QString::number(QRandomGenerator::global()->generate());
        startSite(site);
        const qsizetype runs = MountTest::rcloneVerbs().size();
        DesktopMountService next(MountPlatform::forThisSystem());
        const MountedDrive drive = runToEnd(next.mountSite(site.credentials));
        QVERIFY2(!drive.notice, qPrintable(drive.notice.value_or(QString())));
        QCOMPARE(MountTest::readFile(site.mountPoint() + u"/waiting.bin"_s), content);
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(site.onServer(u"waiting.bin"_s)) == content; }, 60000),
                 "rclone never uploaded what waited in its cache");
        const qint64 serving = MountProcess::processesServing(site.mountPoint()).value(0);
        runToEnd(next.unmountSite(u"14"_s));
        expectCleanStop(site, serving);
        QVERIFY(waitingInCache(next, u"14"_s).isEmpty());
        QVERIFY2(onlyMountsRanSince(runs), qPrintable(MountTest::rcloneVerbs().mid(runs).join(u' ')));
    }

    // rclone was killed while a program had a file of the drive open and had changed only its
    // first bytes: rclone's cache holds just those, in a file of full size. rclone's next mount of
    // the site, in the same run or (with a new token) the next, fetches the rest and uploads the
    // whole: the server keeps the file's other bytes.
    void partlyCachedFileAfterAKill_data()
    {
        QTest::addColumn<bool>("nextRun");
        QTest::newRow("same run, unmounted in between") << false;
        QTest::newRow("next run, token changed") << true;
    }

    void partlyCachedFileAfterAKill()
    {
        QFETCH(bool, nextRun);
        Site site(nextRun ? u"23"_s : u"22"_s, nextRun ? u"partly-next.example"_s : u"partly.example"_s);
        startSite(site);
        const QString pageId = site.credentials.pageId;
        const QByteArray original = randomBytes(1024 * 1024);
        QVERIFY(MountTest::writeFile(site.onServer(u"large.bin"_s), original));
        auto first = std::make_unique<DesktopMountService>(MountPlatform::forThisSystem());
        runToEnd(first->mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(pid > 0);
        const QString meta = first->cacheDirFor(pageId) + u"/vfsMeta/"_s + DesktopMountService::remoteName(pageId)
                             + u"/large.bin"_s;
        {
            QFile file(site.mountPoint() + u"/large.bin"_s);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("HELLOWORLD"), qint64(10));
            QVERIFY(file.flush());
            QVERIFY2(QTest::qWaitFor([&] { return QJsonDocument::fromJson(MountTest::readFile(meta)).object().value(u"Dirty"_s).toBool(); }, 10000),
                     "rclone never noted the change");
            ::kill(pid_t(pid), SIGKILL); // the file still open
            QCOMPARE(exitCodeOf(pid), 128 + SIGKILL);
        }
        qint64 held = 0;
        for (const QJsonValue &range : QJsonDocument::fromJson(MountTest::readFile(meta)).object().value(u"Rs"_s).toArray())
            held += qint64(range.toObject().value(u"Size"_s).toDouble());
        QVERIFY2(held > 0 && held < original.size(), qPrintable(QString::number(held)));
        QCOMPARE(MountTest::readFile(site.onServer(u"large.bin"_s)), original);

        const qsizetype runs = MountTest::rcloneVerbs().size();
        std::unique_ptr<DesktopMountService> later;
        if (nextRun) {
            first.reset();
            site.credentials.token = u"rotated-"_s + QString::number(QRandomGenerator::global()->generate());
            startSite(site);
            later = std::make_unique<DesktopMountService>(MountPlatform::forThisSystem());
        } else {
            const QString failure = failureOf(first->unmountSite(pageId));
            QVERIFY2(failure.startsWith(u"Bad state: Il disco e` smontato, ma alcuni file non sono ancora arrivati al "
                                        "server: large.bin (in "_s),
                     qPrintable(failure));
            QVERIFY(!MountTest::listedInMounts(site.mountPoint()));
            later = std::move(first);
        }
        QCOMPARE(MountTest::readFile(site.onServer(u"large.bin"_s)), original);
        runToEnd(later->mountSite(site.credentials));
        const QByteArray expected = "HELLOWORLD" + original.mid(10);
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(site.onServer(u"large.bin"_s)) == expected; }, 60000),
                 "the server did not get the file whole");
        QCOMPARE(MountTest::readFile(site.mountPoint() + u"/large.bin"_s), expected);
        const qint64 serving = MountProcess::processesServing(site.mountPoint()).value(0);
        runToEnd(later->unmountSite(pageId));
        expectCleanStop(site, serving);
        QCOMPARE(MountTest::readFile(site.onServer(u"large.bin"_s)), expected);
        QVERIFY2(onlyMountsRanSince(runs), qPrintable(MountTest::rcloneVerbs().mid(runs).join(u' ')));
    }

    // An earlier version of the app named rclone's cache folders after its remote's settings
    // (token included). A file such a mount left there is handed over to the site's remote when
    // the site mounts, and rclone uploads it.
    void earlierVersionsCacheIsHandedOver()
    {
        Site site(u"24"_s, u"handed-over.example"_s);
        startSite(site);
        const QString pageId = site.credentials.pageId;
        DesktopMountService service(MountPlatform::forThisSystem());
        const QString cache = service.cacheDirFor(pageId);
        const QString rclone = QStandardPaths::findExecutable(u"rclone"_s);

        QProcess obscure;
        obscure.start(rclone, {u"obscure"_s, u"-"_s});
        obscure.write(site.credentials.token.toUtf8() + '\n');
        obscure.closeWriteChannel();
        QVERIFY(obscure.waitForFinished(30000));
        const QString obscured = QString::fromUtf8(obscure.readAllStandardOutput().trimmed());
        QVERIFY(!obscured.isEmpty());

        // The earlier version's mount: the remote given by the environment alone.
        const QString folder = privateRoot->filePath(u"earlier-version"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(cache));
        QProcess earlier;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"RCLONE_CONFIG"_s, u"/dev/null"_s);
        environment.insert(u"RCLONE_CACHE_DIR"_s, cache);
        environment.insert(u"RCLONE_WEBDAV_URL"_s, site.credentials.url);
        environment.insert(u"RCLONE_WEBDAV_VENDOR"_s, u"other"_s);
        environment.insert(u"RCLONE_WEBDAV_USER"_s, site.credentials.user);
        environment.insert(u"RCLONE_WEBDAV_PASS"_s, obscured);
        earlier.setProcessEnvironment(environment);
        earlier.setProcessChannelMode(QProcess::ForwardedChannels);
        TestSupport::tieToThisProcess(earlier);
        earlier.start(rclone, {u"mount"_s, u":webdav:"_s, folder, u"--vfs-cache-mode"_s, u"writes"_s});
        QVERIFY(earlier.waitForStarted(10000));
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::listedInMounts(folder); }, 20000), "the earlier mount never came up");
        QVERIFY(MountTest::writeFile(folder + u"/from-earlier.txt"_s, "left by an earlier version"));
        QVERIFY2(QTest::qWaitFor([&] { return !MountCache::pendingFiles(cache).isEmpty(); }, 10000), "rclone never noted the file");
        // The close reaches rclone a moment after close() returned; ended before its upload (5 s).
        QTest::qWait(1500);
        earlier.kill();
        QVERIFY(earlier.waitForFinished(10000));
        QProcess::execute(u"fusermount3"_s, {u"-uz"_s, folder});
        QVERIFY(!MountTest::listedInMounts(folder));
        QVERIFY(!QFileInfo::exists(site.onServer(u"from-earlier.txt"_s)));
        const QStringList namings = QDir(cache + u"/vfs"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(namings.size(), 1);
        QVERIFY(namings.first() != DesktopMountService::remoteName(pageId));

        const MountedDrive drive = runToEnd(service.mountSite(site.credentials));
        QVERIFY2(!drive.notice, qPrintable(drive.notice.value_or(QString())));
        QVERIFY2(QTest::qWaitFor([&] {
                     return MountTest::readFile(site.onServer(u"from-earlier.txt"_s)) == "left by an earlier version";
                 }, 60000),
                 "rclone never uploaded what the earlier version left");
        QCOMPARE(QDir(cache + u"/vfs"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{DesktopMountService::remoteName(pageId)});
        const qint64 serving = MountProcess::processesServing(site.mountPoint()).value(0);
        runToEnd(service.unmountSite(pageId));
        expectCleanStop(site, serving);
    }

    // The Windows rules ask the mounted file system itself whether a mount is up, which a hung
    // rclone holds (here: stopped, on FUSE). Learning an earlier run's mounts never holds the
    // event loop: the mount counts as up, and its silent rclone is kept for the unmount to say so.
    void hungMountUnderWindowsRules()
    {
        Site site(u"25"_s, u"hung.example"_s);
        startSite(site);
        const QString pageId = site.credentials.pageId;
        DesktopMountService earlier(MountPlatform::forThisSystem());
        runToEnd(earlier.mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGSTOP);
        {
            const Resumer resumer(pid, std::chrono::seconds(25));
            QTest::qWait(1500); // rclone's answers the kernel keeps go stale

            MountHost host;
            host.environment.insert(u"USERPROFILE"_s, homeDir());
            DesktopMountService windows(MountPlatform::forWindows(host));
            int ticks = 0;
            QTimer ticker;
            connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
            ticker.start(50);
            QElapsedTimer clock;
            clock.start();
            runToEnd(windows.restore());
            const qint64 took = clock.elapsed();
            QVERIFY2(took < 20000, qPrintable(QString::number(took)));
            QVERIFY2(ticks >= took / 50 / 2, qPrintable(u"%1 ticks in %2 ms"_s.arg(ticks).arg(took)));
            QVERIFY(windows.isMountedPage(pageId));
            QCOMPARE(windows.localPathFor(pageId).value_or(QString()), site.mountPoint());
        }
        // rclone goes on: the mount ends cleanly.
        runToEnd(earlier.unmountSite(pageId));
        expectCleanStop(site, pid);
    }

    // A HOME reached through a symbolic link mounts: "mounted" is read as the kernel names the
    // folder, and nothing is left mounted afterwards.
    void homeThroughASymbolicLink()
    {
        Site site(u"15"_s, u"linked.example"_s);
        startSite(site);
        const QString link = privateRoot->filePath(u"linked-home"_s);
        QVERIFY(QFile::link(homeDir(), link));
        MountHost host;
        host.environment.insert(u"HOME"_s, link);
        DesktopMountService service(MountPlatform::forLinux(host));
        runToEnd(service.mountSite(site.credentials));
        const QString real = QFileInfo(homeDir()).canonicalFilePath() + u"/Vantry Zuno/linked.example"_s;
        QCOMPARE(service.localPathFor(u"15"_s).value_or(QString()), real);
        QVERIFY(MountTest::listedInMounts(real));
        QVERIFY(MountTest::writeFile(link + u"/Vantry Zuno/linked.example/through-the-link.txt"_s, "via the link"));
        const qint64 pid = MountProcess::processesServing(real).value(0);
        runToEnd(service.unmountSite(u"15"_s));
        QCOMPARE(MountTest::readFile(site.onServer(u"through-the-link.txt"_s)), QByteArray("via the link"));
        QVERIFY(TestSupport::fuseMountsBelow(privateRoot->path()).isEmpty());
        QCOMPARE(exitCodeOf(pid), 0);
    }

    // What another user planted where the log used to lie (the shared temporary folder) changes
    // nothing: the log lies in the user's own folder.
    void plantedLogPath()
    {
        Site site(u"16"_s, u"planted.example"_s);
        startSite(site);
        const QString old = QDir::tempPath() + u"/vantry-zuno-planted.example.log"_s;
        QVERIFY(QDir().mkpath(old)); // a folder: rclone could not write its log there
        const QString victim = privateRoot->filePath(u"victim.txt"_s);
        QVERIFY(MountTest::writeFile(victim, "someone else's"));
        Site linked(u"17"_s, u"linked-log.example"_s);
        startSite(linked);
        QVERIFY(QFile::link(victim, QDir::tempPath() + u"/vantry-zuno-linked-log.example.log"_s));

        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        runToEnd(service.mountSite(linked.credentials));
        QVERIFY(MountTest::listedInMounts(site.mountPoint()));
        QVERIFY(MountTest::listedInMounts(linked.mountPoint()));
        QCOMPARE(service.logFileFor(u"planted.example"_s), site.log());
        QVERIFY(QFileInfo(old).isDir());
        QCOMPARE(MountTest::readFile(victim), QByteArray("someone else's"));
        QCOMPARE(QFileInfo(homeDir() + u"/.local/state/vantry-zuno"_s).permissions() & 0x0077, QFileDevice::Permissions());
        const qint64 one = MountProcess::processesServing(site.mountPoint()).value(0);
        const qint64 two = MountProcess::processesServing(linked.mountPoint()).value(0);
        runToEnd(service.unmountAll());
        expectCleanStop(site, one);
        expectCleanStop(linked, two);
        QCOMPARE(MountTest::readFile(victim), QByteArray("someone else's"));
    }

    // The folder goes with the mount: a program that saves into it after the unmount gets an
    // error instead of a plain folder whose files never upload. One that holds files at the next
    // mount is named in the message, with what to do.
    void folderGoesWithTheMount()
    {
        Site site(u"18"_s, u"folder.example"_s);
        startSite(site);
        DesktopMountService service(MountPlatform::forThisSystem());
        runToEnd(service.mountSite(site.credentials));
        runToEnd(service.unmountSite(u"18"_s));
        QVERIFY(!QFileInfo::exists(site.mountPoint()));
        QVERIFY(!MountTest::writeFile(site.mountPoint() + u"/saved-after.txt"_s, "lost?"));

        QVERIFY(QDir().mkpath(site.mountPoint()));
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/saved-after.txt"_s, "made by hand"));
        QCOMPARE(failureOf(service.mountSite(site.credentials)), u"Bad state: "_s + MountStateError::notEmptyText(site.mountPoint()));
        QVERIFY(!MountTest::listedInMounts(site.mountPoint()));
        QCOMPARE(MountTest::readFile(site.mountPoint() + u"/saved-after.txt"_s), QByteArray("made by hand"));
        QVERIFY(QFile::remove(site.mountPoint() + u"/saved-after.txt"_s));
        runToEnd(service.mountSite(site.credentials));
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        runToEnd(service.unmountSite(u"18"_s));
        expectCleanStop(site, pid);
    }

    // An earlier run's mount whose rclone is gone (a reboot, a crash) while a file waited in its
    // cache: the sign-out of a later run clears its record and names the file, once; the file
    // stays in the site's cache, and the site's next mount (with the same token or a new one)
    // uploads it, by rclone itself.
    void goneEarlierMountThenSignOut_data()
    {
        QTest::addColumn<bool>("tokenChanged");
        QTest::newRow("same token") << false;
        QTest::newRow("token changed meanwhile") << true;
    }

    void goneEarlierMountThenSignOut()
    {
        QFETCH(bool, tokenChanged);
        Site site(tokenChanged ? u"20"_s : u"19"_s, tokenChanged ? u"gone-rotated.example"_s : u"gone.example"_s);
        startSite(site);
        mountInAnEarlierRun(site);
        if (QTest::currentTestFailed())
            return;
        const QString pageId = site.credentials.pageId;
        const qint64 pid = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/before-reboot.txt"_s, "waiting at the reboot"));
        QVERIFY2(QTest::qWaitFor([&] { return uploadsQueued(pageId) == 1; }, 30000), "the upload was never queued");
        ::kill(pid_t(pid), SIGKILL);
        QCOMPARE(exitCodeOf(pid), 128 + SIGKILL);
        if (tokenChanged) {
            site.credentials.token = u"rotated-"_s + QString::number(QRandomGenerator::global()->generate());
            startSite(site);
        }

        const qsizetype runs = MountTest::rcloneVerbs().size();
        DesktopMountService next(MountPlatform::forThisSystem());
        const QString failure = failureOf(next.unmountAll());
        QVERIFY(!MountTest::listedInMounts(site.mountPoint()));
        QVERIFY(!QFileInfo::exists(site.mountPoint()));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(pageId)));
        QVERIFY2(failure.startsWith(u"Bad state: Il disco e` smontato, ma alcuni file non sono ancora arrivati al server: "
                                    "before-reboot.txt (in "_s),
                 qPrintable(failure));
        QVERIFY(failure.contains(site.log()));
        QVERIFY(!QFileInfo::exists(site.onServer(u"before-reboot.txt"_s)));
        QCOMPARE(waitingInCache(next, pageId).size(), 1);
        // Named once: the next sign-out goes through, and the next mount uploads the file.
        runToEnd(next.unmountAll());
        runToEnd(next.mountSite(site.credentials));
        QVERIFY2(QTest::qWaitFor([&] { return MountTest::readFile(site.onServer(u"before-reboot.txt"_s)) == "waiting at the reboot"; }, 60000),
                 "rclone never uploaded what waited in its cache");
        const qint64 serving = MountProcess::processesServing(site.mountPoint()).value(0);
        runToEnd(next.unmountSite(pageId));
        expectCleanStop(site, serving);
        QVERIFY(waitingInCache(next, pageId).isEmpty());
        QVERIFY2(onlyMountsRanSince(runs), qPrintable(MountTest::rcloneVerbs().mid(runs).join(u' ')));
    }

    // A change of the token while an earlier run's mount serves the site, in a run that has not
    // looked at the earlier mounts: that mount ends first, with its file uploaded, and the site is
    // mounted again with the new token.
    void changeWhileAnEarlierRunsMountServes()
    {
        Site site(u"21"_s, u"changed-later.example"_s);
        startSite(site);
        mountInAnEarlierRun(site);
        if (QTest::currentTestFailed())
            return;
        const qint64 before = MountProcess::processesServing(site.mountPoint()).value(0);
        QVERIFY(before > 0);
        QVERIFY(MountTest::writeFile(site.mountPoint() + u"/before-change.txt"_s, "written before the change"));

        DesktopMountService next(MountPlatform::forThisSystem());
        const QString oldToken = site.credentials.token;
        // The server takes only the new token from now on.
        Site *changed = &site;
        std::function<QCoro::Task<void>()> change = [changed] { return newToken(changed); };
        std::function<QCoro::Task<DriveCredentials>()> credentials = [changed] { return credentialsOf(changed); };
        const RemountOutcome outcome = runToEnd(next.changeCredentials(site.credentials.pageId, std::move(change), std::move(credentials)));
        QVERIFY(outcome.wasMounted);
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        QVERIFY(site.credentials.token != oldToken);
        QCOMPARE(MountTest::readFile(site.onServer(u"before-change.txt"_s)), QByteArray("written before the change"));
        QCOMPARE(exitCodeOf(before), 0);
        const QList<qint64> serving = MountProcess::processesServing(site.mountPoint());
        QCOMPARE(serving.size(), 1);
        QVERIFY(serving.first() != before);
        QCOMPARE(MountTest::readFile(site.mountPoint() + u"/before-change.txt"_s), QByteArray("written before the change"));
        runToEnd(next.unmountSite(site.credentials.pageId));
        expectCleanStop(site, serving.first());
    }

private:
    static QCoro::Task<void> newToken(Site *site)
    {
        site->credentials.token = u"new-"_s + QString::number(QRandomGenerator::global()->generate());
        QString error;
        if (!site->start(&error))
            throw AppError(error);
        co_return;
    }

    static QCoro::Task<DriveCredentials> credentialsOf(Site *site)
    {
        // A copy: QCoro hands on the returned value by moving it.
        DriveCredentials credentials = site->credentials;
        co_return credentials;
    }

    // Mounts the site in an app process of its own that then ends, as the app does when its
    // window closes; what its keychain kept is put into this run's secure storage.
    void mountInAnEarlierRun(const Site &site)
    {
        const QString storeFile = privateRoot->filePath(u"keychain-"_s + site.credentials.pageId + u".json"_s);
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QString::fromUtf8(MOUNT_APP_HELPER), QStringList());
        QVERIFY(app.waitForStarted(10000));
        const QJsonObject job{{u"pageId"_s, site.credentials.pageId}, {u"url"_s, site.credentials.url},
                              {u"user"_s, site.credentials.user}, {u"token"_s, site.credentials.token},
                              {u"storeFile"_s, storeFile}};
        QJsonObject stored;
        for (auto it = TestSupport::secureValues().cbegin(); it != TestSupport::secureValues().cend(); ++it)
            stored.insert(it.key(), it.value());
        QJsonObject withStore = job;
        withStore.insert(u"stored"_s, stored);
        app.write(QJsonDocument(withStore).toJson(QJsonDocument::Compact));
        app.closeWriteChannel();
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.readAllStandardOutput().trimmed(), QByteArray("mounted"));
        const QJsonObject kept = QJsonDocument::fromJson(MountTest::readFile(storeFile)).object();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            TestSupport::secureValues().insert(it.key(), it.value().toString());
    }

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

    // Files of the site that rclone's cache holds and has not uploaded.
    static QList<MountCache::Pending> waitingInCache(const DesktopMountService &service, const QString &pageId)
    {
        return MountCache::pendingFiles(service.cacheDirFor(pageId));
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
    MountTest::noteRcloneRuns(root);
    // Before the subreaper: the guard's watcher must not become this test's child, or a time-out's kill reaches it.
    TestSupport::MountGuard mounts(root.path());
    // rclone starts on its own; as a subreaper this test becomes its parent and sees its exit code.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    TestMountFuse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mount_fuse.moc"

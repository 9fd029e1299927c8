// Benchmark of the mount manager (not a test: `make bench`): the time from mountSite to "mounted",
// side by side in one run with the same `rclone mount` (same arguments and environment) started by
// hand and polled every 5 ms in the mount table, so that its figure is rclone's own start; rounds
// alternate which of the two goes first.
// Real rclone over FUSE against `rclone serve webdav` on 127.0.0.1, in a private HOME and TMPDIR.
#include "dav_servers.h"
#include "mount_guard.h"
#include "mount_test_support.h"

#include <services/desktop_mount_service.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>
#include <services/rclone_control.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int rounds = 9;
const QString user = u"bench.example"_s;
const QString token = u"bench-token-0123456789"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_mount: %s\n", qPrintable(why));
    std::exit(1);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void unmountByHand(const QString &mountPoint, qint64 pid)
{
    QProcess::execute(u"fusermount3"_s, {u"-u"_s, mountPoint});
    for (int i = 0; i < 400 && MountProcess::isRunning(pid); ++i)
        QThread::msleep(25);
}

QString obscure(const QString &rclone, const QString &secret)
{
    QProcess process;
    process.start(rclone, {u"obscure"_s, u"-"_s});
    process.write(secret.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        die(u"rclone obscure failed"_s);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// rclone started by hand with the very line the manager uses (its remote in a configuration file
// of the same content), then polled closely (every 5 ms, for at most 10 s) until the mount table
// lists it.
double mountByHand(const DavServer &server, const DesktopMountService &service, const QString &obscured)
{
    const auto platform = MountPlatform::forThisSystem();
    const QString mountPoint = platform->umbrella() + u'/' + user;
    const QString log = service.logFileFor(user);
    const QString label = u"Vantry Zuno \u2014 "_s + user;
    const QString remote = DesktopMountService::remoteName(u"1"_s);
    const QStringList arguments{u"mount"_s, remote + u':', mountPoint, u"--vfs-cache-mode"_s, u"writes"_s,
                                u"--volname"_s, label, u"--devname"_s, label, u"--log-file"_s, log,
                                u"--log-level"_s, u"NOTICE"_s};
    const QString config = service.configFileFor(u"1"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        die(u"cannot write "_s + config);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((u'[' + remote + u"]\ntype = webdav\nurl = `"_s + server.baseUrl() + u"`\nvendor = other\nuser = `"_s + user
                + u"`\npass = `"_s + obscured + u"`\n"_s)
                   .toUtf8());
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"RCLONE_CONFIG"_s, config);
    environment.insert(u"RCLONE_CACHE_DIR"_s, service.cacheDirFor(u"1"_s));
    RcloneControl::create().addTo(environment);
    QDir().mkpath(mountPoint);

    QElapsedTimer clock;
    clock.start();
    QString error;
    const std::optional<qint64> pid = MountProcess::startDetached(QStandardPaths::findExecutable(u"rclone"_s),
                                                                  arguments, environment, &error);
    if (!pid)
        die(u"rclone did not start: "_s + error);
    bool mounted = false;
    for (int i = 0; i < 2000 && !mounted; ++i) {
        QThread::msleep(5);
        mounted = platform->isMounted(mountPoint);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QFile::remove(config);
    if (!mounted)
        die(u"the mount by hand did not come up"_s);
    unmountByHand(mountPoint, *pid);
    return ms;
}

double mountWithService(DesktopMountService &service, const DriveCredentials &credentials)
{
    QElapsedTimer clock;
    clock.start();
    try {
        TestSupport::runToEnd(service.mountSite(credentials));
    } catch (const std::exception &e) {
        die(u"mountSite failed: "_s + QString::fromUtf8(e.what()));
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    TestSupport::runToEnd(service.unmountSite(credentials.pageId));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    MountTest::usePrivateHome(root);
    // Also when die() ends the run: nothing stays mounted below the private folder.
    TestSupport::MountGuard mounts(root.path());
    QCoreApplication app(argc, argv);
    if (!MountTest::canMountFuse()) {
        std::printf("mount benchmark skipped: /dev/fuse or fusermount3 is missing\n");
        return 0;
    }

    MountTest::Stores stores;
    DavServer server(DavServer::Kind::Rclone);
    QString error;
    if (!server.start(user, token, &error))
        die(error);
    const DriveCredentials credentials{u"1"_s, server.baseUrl(), user, token};
    DesktopMountService service(MountPlatform::forThisSystem());

    // The first mount obscures the token; every later one of the run reuses the form held in memory.
    const double first = mountWithService(service, credentials);
    const QString obscured = obscure(QStandardPaths::findExecutable(u"rclone"_s), token);

    QList<double> ours;
    QList<double> byHand;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            ours.append(mountWithService(service, credentials));
            byHand.append(mountByHand(server, service, obscured));
        } else {
            byHand.append(mountByHand(server, service, obscured));
            ours.append(mountWithService(service, credentials));
        }
    }
    const double a = median(ours);
    const double b = median(byHand);
    std::printf("%-34s ours %7.1f ms   rclone by hand %7.1f ms   difference %+6.1f ms (target <= +300) %s\n",
                "mountSite to mounted (median)", a, b, a - b, a - b <= 300 ? "ok" : "MISSED");
    std::printf("%-34s ours %7.1f ms   (obscures the token once)\n", "first mount of a site", first);
    return 0;
}

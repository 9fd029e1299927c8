// What tests use to release what they mounted: real rclone FUSE mounts of a local folder, left by
// a test that failed, or by one that was killed outright (the guard's detached watcher releases
// them then). Everything below a private temporary folder; nothing else is touched.
#include "mount_guard.h"
#include "mount_release.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// rclone mounting a local folder, started detached as the app starts it; its process id.
qint64 mountDetached(const QString &source, const QString &mountPoint)
{
    QProcess rclone;
    rclone.setProgram(u"rclone"_s);
    rclone.setArguments({u"mount"_s, source, mountPoint, u"--config"_s, u"/dev/null"_s, u"--log-file"_s,
                         QFileInfo(source).absolutePath() + u"/rclone.log"_s});
    rclone.setStandardInputFile(QProcess::nullDevice());
    rclone.setStandardOutputFile(QProcess::nullDevice());
    rclone.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!rclone.startDetached(&pid))
        return 0;
    if (!QTest::qWaitFor([&] { return TestSupport::fuseMountsBelow(mountPoint) == QStringList{mountPoint}; }, 30000))
        return 0;
    return pid;
}

bool ended(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// The child: mounts below the folder it is given, with a guard, then dies as a time-out kills it.
int runKilledChild(const QString &folder)
{
    TestSupport::MountGuard guard(folder);
    QDir().mkpath(folder + u"/source"_s);
    QDir().mkpath(folder + u"/in it/mounted"_s);
    const qint64 pid = mountDetached(folder + u"/source"_s, folder + u"/in it/mounted"_s);
    std::printf("%lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}

} // namespace

class TestMountRelease : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty()
            || QStandardPaths::findExecutable(u"rclone"_s).isEmpty())
            QSKIP("needs /dev/fuse, fusermount3 and rclone");
        QVERIFY(_dir.isValid());
    }

    void cleanupTestCase()
    {
        if (_dir.isValid())
            TestSupport::releaseMountsBelow(_dir.path());
    }

    // A mount point with a blank (listed as \040) and one beside the folder that must stay.
    void releasesOnlyWhatIsBelow()
    {
        const QString mine = _dir.filePath(u"mine"_s);
        const QString other = _dir.filePath(u"mine-other"_s);
        for (const QString &folder : QStringList{mine + u"/source"_s, mine + u"/Vantry Zuno/a b"_s, other + u"/source"_s,
                                      other + u"/point"_s})
            QVERIFY(QDir().mkpath(folder));
        QFile file(mine + u"/source/hello.txt"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
        file.close();

        const QString point = mine + u"/Vantry Zuno/a b"_s;
        const qint64 pid = mountDetached(mine + u"/source"_s, point);
        QVERIFY(pid > 0);
        const qint64 otherPid = mountDetached(other + u"/source"_s, other + u"/point"_s);
        QVERIFY(otherPid > 0);
        QCOMPARE(TestSupport::fuseMountsBelow(mine), QStringList{point});
        QVERIFY(QFileInfo::exists(point + u"/hello.txt"_s));
        QCOMPARE(TestSupport::rcloneMountsBelow(mine), QList<qint64>{pid});

        const QStringList found = TestSupport::releaseMountsBelow(mine);
        QCOMPARE(found, (QStringList{u"mount "_s + point, u"rclone "_s + QString::number(pid)}));
        QVERIFY(TestSupport::fuseMountsBelow(mine).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return ended(pid); }, 10000));
        QVERIFY(TestSupport::releaseMountsBelow(mine).isEmpty());

        // The neighbour whose name only begins like it is still there.
        QCOMPARE(TestSupport::fuseMountsBelow(other), QStringList{other + u"/point"_s});
        QVERIFY(!ended(otherPid));
        TestSupport::releaseMountsBelow(other);
        QVERIFY(TestSupport::fuseMountsBelow(_dir.path()).isEmpty());
    }

    // A test killed with SIGKILL runs no cleanup: the guard's watcher releases its mount.
    void killedTestIsReleasedByTheWatcher()
    {
        const QString folder = _dir.filePath(u"killed"_s);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--killed-child"_s, folder});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const qint64 pid = child.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY2(QTest::qWaitFor([&] { return TestSupport::fuseMountsBelow(folder).isEmpty() && ended(pid); }, 30000),
                 qPrintable(TestSupport::fuseMountsBelow(folder).join(u", "_s)));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--killed-child") == 0) {
        QCoreApplication application(argc, argv);
        return runKilledChild(QFile::decodeName(argv[2]));
    }
    QCoreApplication application(argc, argv);
    TestMountRelease test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mount_release.moc"

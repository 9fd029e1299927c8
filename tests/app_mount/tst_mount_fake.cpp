// The mount manager's steps against a stand-in rclone, on both platform records: the command
// lines and environment, an obscure that fails, a mount that never comes up, a second mount while
// the first is starting, taking over or learning of a mount of an earlier run, a mount that died,
// the files an earlier set-up left in the cache, and a dead or foreign mount on the mount point.
// The way out (unmount, sign-out, credential changes) is tst_mount_fake_stop.
#include "fake_mount_support.h"

#include <services/desktop_mount_service.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using MountTest::FakeMachine;
using TestSupport::failureOf;
using TestSupport::runToEnd;

using namespace FakeMounts;

class TestMountFake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { _stores = std::make_unique<MountTest::Stores>(); }
    void init() { _stores->reset(); }

    void mountLine_data() { addKinds(); }

    void mountLine()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));

        const QString mountPoint = machine.profile() + u"/Vantry Zuno/shop.example"_s;
        const QString log = service.logFileFor(u"shop.example"_s);
        QVERIFY(service.isMountedPage(u"42"_s));
        QCOMPARE(service.localPathFor(u"42"_s).value_or(QString()), mountPoint);

        const QList<QJsonObject> obscures = callsOf(machine, u"obscure"_s);
        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(obscures.size(), 1);
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(argumentsOf(obscures.first()), (QStringList{u"obscure"_s, u"-"_s}));
        const QString label = u"Vantry Zuno \u2014 shop.example"_s;
        const QStringList expected{u"mount"_s, u":webdav:"_s, mountPoint, u"--vfs-cache-mode"_s, u"writes"_s,
                                   u"--volname"_s, label, u"--devname"_s, label, u"--log-file"_s, log,
                                   u"--log-level"_s, u"NOTICE"_s};
        QCOMPARE(argumentsOf(mounts.first()), expected);
        QCOMPARE(expected.size(), 13);

        // The five variables of the mount line, and the four of its remote control.
        const QJsonObject env = mounts.first().value(u"environment"_s).toObject();
        QCOMPARE(env.value(u"RCLONE_CONFIG"_s).toString(), kind == FakeMachine::Kind::Windows ? u"NUL"_s : u"/dev/null"_s);
        QCOMPARE(env.value(u"RCLONE_WEBDAV_URL"_s).toString(), u"http://127.0.0.1:9/dav/"_s);
        QCOMPARE(env.value(u"RCLONE_WEBDAV_VENDOR"_s).toString(), u"other"_s);
        QCOMPARE(env.value(u"RCLONE_WEBDAV_USER"_s).toString(), u"shop.example"_s);
        const QString obscured = env.value(u"RCLONE_WEBDAV_PASS"_s).toString();
        QVERIFY(obscured.startsWith(u"fake-obscured-"_s));
        QCOMPARE(env.value(u"RCLONE_RC"_s).toString(), u"true"_s);
        QVERIFY(env.value(u"RCLONE_RC_ADDR"_s).toString().startsWith(u"127.0.0.1:"_s));
        QVERIFY(env.value(u"RCLONE_RC_USER"_s).toString().size() >= 8);
        QVERIFY(env.value(u"RCLONE_RC_PASS"_s).toString().size() >= 24);
        // The app's own environment is kept; rclone's cache is the site's own folder.
        QCOMPARE(env.value(u"FAKE_RCLONE_DIR"_s).toString(), machine.stateFolder());
        QCOMPARE(env.value(u"RCLONE_CACHE_DIR"_s).toString(), service.cacheDirFor(u"42"_s));
        QVERIFY(service.cacheDirFor(u"42"_s) != service.cacheDirFor(u"7"_s));

        // The plain token is in no argument and no variable of any run.
        for (const QJsonObject &call : machine.calls()) {
            for (const QString &argument : argumentsOf(call))
                QVERIFY(!argument.contains(token));
            const QJsonObject variables = call.value(u"environment"_s).toObject();
            for (auto it = variables.begin(); it != variables.end(); ++it)
                QVERIFY2(!it.value().toString().contains(token), qPrintable(it.key()));
        }

        // The obscured form is kept as a secure entry, the running mount as another.
        const QJsonObject kept = QJsonDocument::fromJson(
            TestSupport::secureValues().value(DesktopMountService::obscuredKey(u"42"_s)).toUtf8()).object();
        QCOMPARE(kept.value(u"obscured"_s).toString(), obscured);
        QVERIFY(!kept.value(u"token"_s).toString().contains(token));
        const QJsonObject record = QJsonDocument::fromJson(
            TestSupport::secureValues().value(DesktopMountService::mountRecordKey(u"42"_s)).toUtf8()).object();
        QCOMPARE(qint64(record.value(u"pid"_s).toDouble()), pidOf(mounts.first()));
        QCOMPARE(TestSupport::secureValues().value(u"zuno_mount_index"_s), u"[\"42\"]"_s);

        // Mounting a recorded site starts nothing.
        runToEnd(service.mountSite(site()));
        QCOMPARE(machine.calls().size(), 2);

        runToEnd(service.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(mounts.first())));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!service.localPathFor(u"42"_s));
        QVERIFY(!machine.platform()->isMounted(mountPoint));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));
        QVERIFY(!TestSupport::secureValues().contains(u"zuno_mount_index"_s));
        // The folder goes with the mount: nothing can be saved into a plain folder the prompt still names.
        QVERIFY(!QFileInfo::exists(mountPoint));

        // The next mount reuses the obscured form: rclone finds the same cache of pending uploads.
        runToEnd(service.mountSite(site()));
        QCOMPARE(callsOf(machine, u"obscure"_s).size(), 1);
        const QList<QJsonObject> again = callsOf(machine, u"mount"_s);
        QCOMPARE(again.size(), 2);
        QCOMPARE(again.last().value(u"environment"_s).toObject().value(u"RCLONE_WEBDAV_PASS"_s).toString(), obscured);
        QVERIFY(again.last().value(u"environment"_s).toObject().value(u"RCLONE_RC_PASS"_s)
                != env.value(u"RCLONE_RC_PASS"_s)); // fresh control credentials per mount
        runToEnd(service.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(again.last())));

        // A new token is obscured anew.
        runToEnd(service.mountSite(site(u"42"_s, u"shop.example"_s, u"rotated-token"_s)));
        QCOMPARE(callsOf(machine, u"obscure"_s).size(), 2);
        runToEnd(service.unmountAll());
        QVERIFY(ended(pidOf(callsOf(machine, u"mount"_s).last())));
    }

    void obscureFails_data() { addKinds(); }

    void obscureFails()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        machine.setMode(u"obscure-fails"_s);
        DesktopMountService service(machine.platform());
        QCOMPARE(failureOf(service.mountSite(site())), u"Bad state: rclone non ha potuto offuscare il token"_s);
        QCOMPARE(machine.calls().size(), 1);
        QVERIFY(callsOf(machine, u"mount"_s).isEmpty());
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(TestSupport::secureValues().isEmpty());
    }

    void rcloneCannotStart()
    {
        FakeMachine machine(FakeMachine::Kind::Windows);
        machine.installFileSystemDriver();
        machine.makeFile(u"app/bin/rclone.exe"_s, "not a program");
        DesktopMountService service(machine.platform());
        const QString failure = failureOf(service.mountSite(site()));
        QVERIFY2(!failure.isEmpty() && !failure.startsWith(u"Bad state"_s), qPrintable(failure));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));
    }

    // About 10 s each: the 40 tests 250 ms apart.
    void neverMounts_data() { addKinds(); }

    void neverMounts()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        machine.setMode(u"never-mounts"_s);
        DesktopMountService service(machine.platform());
        const QString log = service.logFileFor(u"shop.example"_s);
        QVERIFY(MountTest::writeFile(log, "an earlier attempt\n"));

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(100);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(service.mountSite(site())), u"Bad state: Il disco non si e` montato. Dettagli in "_s + log);
        QVERIFY(clock.elapsed() >= 9500);
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks))); // the event loop ran all along

        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(mounts.size(), 1);
        QVERIFY(ended(pidOf(mounts.first())));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!service.localPathFor(u"42"_s));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));
        QVERIFY(!QFileInfo::exists(machine.profile() + u"/Vantry Zuno/shop.example"_s));
        // The log the message names holds this attempt, after the earlier one: the next start
        // adds to it and erases nothing.
        QVERIFY(MountTest::readFile(log).startsWith("an earlier attempt\nfake rclone: mount started as "));
        QCOMPARE(failureOf(service.mountSite(site())), u"Bad state: Il disco non si e` montato. Dettagli in "_s + log);
        QCOMPARE(MountTest::readFile(log).count("fake rclone: mount started as "), 2);
    }

    void secondMountWhileStarting_data() { addKinds(); }

    void secondMountWhileStarting()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        DesktopMountService service(machine.platform());
        // Tasks run until their first wait: both are under way before either is awaited here.
        QCoro::Task<MountedDrive> first = service.mountSite(site());
        QCoro::Task<MountedDrive> second = service.mountSite(site());
        runToEnd(std::move(second));
        runToEnd(std::move(first));
        QCOMPARE(callsOf(machine, u"mount"_s).size(), 1);
        QCOMPARE(callsOf(machine, u"obscure"_s).size(), 1);
        QVERIFY(service.isMountedPage(u"42"_s));

        // A failure reaches both callers.
        FakeMachine broken(kind);
        equip(broken);
        broken.setMode(u"obscure-fails"_s);
        DesktopMountService other(broken.platform());
        QCoro::Task<MountedDrive> a = other.mountSite(site(u"7"_s));
        QCoro::Task<MountedDrive> b = other.mountSite(site(u"7"_s));
        QCOMPARE(failureOf(std::move(b)), u"Bad state: rclone non ha potuto offuscare il token"_s);
        QCOMPARE(failureOf(std::move(a)), u"Bad state: rclone non ha potuto offuscare il token"_s);
        QCOMPARE(broken.calls().size(), 1);

        runToEnd(service.unmountSite(u"42"_s));
    }

    void takeOverEarlierRun_data() { addKinds(); }

    void takeOverEarlierRun()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        auto earlier = std::make_unique<DesktopMountService>(machine.platform());
        runToEnd(earlier->mountSite(site()));
        earlier.reset(); // the app's objects go; the mount must not
        const qint64 pid = pidOf(callsOf(machine, u"mount"_s).first());
        QVERIFY(MountProcess::isRunning(pid));

        DesktopMountService later(machine.platform());
        QVERIFY(!later.isMountedPage(u"42"_s));
        runToEnd(later.mountSite(site()));
        QVERIFY(later.isMountedPage(u"42"_s));
        QCOMPARE(callsOf(machine, u"mount"_s).size(), 1); // no second rclone on the folder
        QVERIFY(MountProcess::isRunning(pid));
        runToEnd(later.unmountSite(u"42"_s));
        QVERIFY(ended(pid));

        // With a new token since, the earlier mount is ended and a new one started.
        auto again = std::make_unique<DesktopMountService>(machine.platform());
        runToEnd(again->mountSite(site()));
        again.reset();
        const qint64 old = pidOf(callsOf(machine, u"mount"_s).last());
        DesktopMountService rotated(machine.platform());
        runToEnd(rotated.mountSite(site(u"42"_s, u"shop.example"_s, u"new-token"_s)));
        QVERIFY(ended(old));
        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(mounts.size(), 3);
        QVERIFY(MountProcess::isRunning(pidOf(mounts.last())));
        runToEnd(rotated.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(mounts.last())));

        // The site moved to another domain since: the mount on the old folder is ended too.
        auto moved = std::make_unique<DesktopMountService>(machine.platform());
        runToEnd(moved->mountSite(site()));
        const QString oldFolder = *moved->localPathFor(u"42"_s);
        moved.reset();
        const qint64 onOldFolder = pidOf(callsOf(machine, u"mount"_s).last());
        DesktopMountService afterMove(machine.platform());
        runToEnd(afterMove.mountSite(site(u"42"_s, u"moved.example"_s)));
        QVERIFY(ended(onOldFolder));
        QVERIFY(!machine.platform()->isMounted(oldFolder));
        QCOMPARE(afterMove.localPathFor(u"42"_s).value_or(QString()), machine.profile() + u"/Vantry Zuno/moved.example"_s);
        runToEnd(afterMove.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(callsOf(machine, u"mount"_s).last())));
    }

    // rclone was killed: the mount table still lists the mount point, nothing serves it.
    void deadMountIsReleased()
    {
        FakeMachine machine(FakeMachine::Kind::Linux);
        equip(machine);
        auto earlier = std::make_unique<DesktopMountService>(machine.platform());
        runToEnd(earlier->mountSite(site()));
        const qint64 pid = pidOf(callsOf(machine, u"mount"_s).first());
        const QString mountPoint = *earlier->localPathFor(u"42"_s);
        earlier.reset();
        MountProcess::kill(pid);
        QVERIFY(ended(pid));
        QVERIFY(machine.platform()->isMounted(mountPoint));

        DesktopMountService later(machine.platform());
        runToEnd(later.mountSite(site()));
        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(mounts.size(), 2);
        QVERIFY(MountProcess::isRunning(pidOf(mounts.last())));
        runToEnd(later.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(mounts.last())));
        QVERIFY(!machine.platform()->isMounted(mountPoint));
    }

    // Something else serves the mount point: refused clearly, nothing started, nothing touched.
    void foreignMountIsRefused()
    {
        FakeMachine machine(FakeMachine::Kind::Linux);
        equip(machine);
        const QString mountPoint = machine.profile() + u"/Vantry Zuno/shop.example"_s;
        QDir().mkpath(mountPoint);
        QProcess other;
        QProcessEnvironment env = machine.host().environment;
        env.insert(u"FAKE_RCLONE_MODE"_s, u"folder"_s);
        env.insert(u"RCLONE_RC_ADDR"_s, u"127.0.0.1:0"_s);
        other.setProcessEnvironment(env);
        other.start(QString::fromUtf8(FAKE_RCLONE), {u"mount"_s, u"remote:"_s, mountPoint});
        QVERIFY(other.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return machine.platform()->isMounted(mountPoint); }, 10000));
        const int before = machine.calls().size();

        DesktopMountService service(machine.platform());
        QCOMPARE(failureOf(service.mountSite(site())),
                 u"Bad state: La cartella "_s + mountPoint + u" e` gia` montata da un altro programma."_s);
        QCOMPARE(machine.calls().size(), before);
        QVERIFY(!service.isMountedPage(u"42"_s));
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished();
    }

    // An earlier run's mounts are known at the next start through the index of their records:
    // shown as mounted and ended by unmountAll; the record of one whose rclone is gone is cleared.
    void restoreEarlierRun_data() { addKinds(); }

    void restoreEarlierRun()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        auto earlier = std::make_unique<DesktopMountService>(machine.platform());
        runToEnd(earlier->mountSite(site(u"1"_s, u"one.example"_s)));
        runToEnd(earlier->mountSite(site(u"2"_s, u"two.example"_s)));
        const QString gone = *earlier->localPathFor(u"2"_s);
        earlier.reset();
        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(mounts.size(), 2);
        MountProcess::kill(pidOf(mounts.last()));
        QVERIFY(ended(pidOf(mounts.last())));

        DesktopMountService later(machine.platform());
        QVERIFY(!later.isMountedPage(u"1"_s));
        runToEnd(later.restore());
        QVERIFY(later.isMountedPage(u"1"_s));
        QCOMPARE(later.localPathFor(u"1"_s).value_or(QString()), machine.profile() + u"/Vantry Zuno/one.example"_s);
        QVERIFY(!later.isMountedPage(u"2"_s));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"2"_s)));
        QVERIFY(!machine.platform()->isMounted(gone));
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(TestSupport::secureValues().value(u"zuno_mount_index"_s), u"[\"1\"]"_s);

        // The sign-out's unmountAll of a run that never looked learns of them itself.
        DesktopMountService signingOut(machine.platform());
        runToEnd(signingOut.unmountAll());
        QVERIFY(ended(pidOf(mounts.first())));
        QVERIFY(!signingOut.isMountedPage(u"1"_s));
        QVERIFY(!TestSupport::secureValues().contains(u"zuno_mount_index"_s));
        QCOMPARE(callsOf(machine, u"mount"_s).size(), 2);
    }

    // A recorded mount whose rclone died in this run is no longer shown as mounted, and the next
    // mountSite releases it and mounts anew.
    void diedInThisRun_data() { addKinds(); }

    void diedInThisRun()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const qint64 first = pidOf(callsOf(machine, u"mount"_s).first());
        MountProcess::kill(first);
        QVERIFY(ended(first));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!service.localPathFor(u"42"_s));
        runToEnd(service.mountSite(site()));
        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(mounts.size(), 2);
        QVERIFY(MountProcess::isRunning(pidOf(mounts.last())));
        QVERIFY(service.isMountedPage(u"42"_s));
        runToEnd(service.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(mounts.last())));
    }

    void carryOver_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<bool>("uploads");
        QTest::newRow("windows") << FakeMachine::Kind::Windows << true;
        QTest::newRow("linux") << FakeMachine::Kind::Linux << true;
        QTest::newRow("linux, the upload fails") << FakeMachine::Kind::Linux << false;
    }

    void carryOver()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(bool, uploads);
        FakeMachine machine(kind);
        equip(machine);
        if (!uploads)
            machine.setVariable(u"FAKE_RCLONE_COPY"_s, u"fails"_s);
        DesktopMountService service(machine.platform());
        const QString cache = service.cacheDirFor(u"42"_s);
        const QString oldData = cache + u"/vfs/:webdav{old}"_s;
        const QString oldMeta = cache + u"/vfsMeta/:webdav{old}"_s;
        QVERIFY(QDir().mkpath(oldData + u"/sub"_s) && QDir().mkpath(oldMeta + u"/sub"_s));
        QVERIFY(MountTest::writeFile(oldData + u"/sub/waiting.txt"_s, "waiting"));
        QVERIFY(MountTest::writeFile(oldMeta + u"/sub/waiting.txt"_s, R"({"Size": 7, "Dirty": true})"));
        QVERIFY(MountTest::writeFile(oldData + u"/done.txt"_s, "uploaded long ago"));
        QVERIFY(MountTest::writeFile(oldMeta + u"/done.txt"_s, R"({"Size": 17, "Dirty": false})"));

        const MountedDrive drive = runToEnd(service.mountSite(site()));
        const QList<QJsonObject> copies = callsOf(machine, u"copyto"_s);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(argumentsOf(copies.first()).value(2), u":webdav:sub/waiting.txt"_s);
        QCOMPARE(copies.first().value(u"environment"_s).toObject().value(u"RCLONE_WEBDAV_PASS"_s),
                 callsOf(machine, u"mount"_s).first().value(u"environment"_s).toObject().value(u"RCLONE_WEBDAV_PASS"_s));
        if (uploads) {
            QVERIFY(!drive.notice);
            QCOMPARE(MountTest::readFile(machine.stateFolder() + u"/uploaded/sub/waiting.txt"_s), QByteArray("waiting"));
            QVERIFY(!QFileInfo::exists(oldData + u"/sub"_s));
        } else {
            QCOMPARE(drive.notice.value_or(QString()),
                     u"Alcuni file lasciati da un montaggio precedente non sono arrivati al server: sub/waiting.txt (in "_s
                         + QDir::toNativeSeparators(oldData) + u"). Copiali nel disco per caricarli."_s);
            QCOMPARE(MountTest::readFile(oldData + u"/sub/waiting.txt"_s), QByteArray("waiting"));
            // Still not on the server when the drive is unmounted: the unmount says so too.
            QVERIFY(failureOf(service.unmountSite(u"42"_s)).contains(u"sub/waiting.txt (in "_s));
            QVERIFY(!service.isMountedPage(u"42"_s));
            return;
        }
        runToEnd(service.unmountSite(u"42"_s));
    }

    void reveal_data() { addKinds(); }

    void reveal()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        const QByteArray ran = machine.path(u"file-manager-ran"_s).toUtf8();
        const QString program = kind == FakeMachine::Kind::Windows ? u"explorer"_s : u"xdg-open"_s;
        machine.installScript(program, "printf '%s|' \"$@\" > '" + ran + ".part'; /bin/mv '" + ran + ".part' '" + ran + "'");
        DesktopMountService service(machine.platform());
        runToEnd(service.revealInFileManager(u"42"_s));
        runToEnd(service.mountSite(site()));
        runToEnd(service.revealInFileManager(u"42"_s));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromUtf8(ran)); }, 10000));
        QFile file(QString::fromUtf8(ran));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), *service.localPathFor(u"42"_s) + u'|');
        runToEnd(service.unmountSite(u"42"_s));
    }

private:
    std::unique_ptr<MountTest::Stores> _stores;
};

QTEST_GUILESS_MAIN(TestMountFake)
#include "tst_mount_fake.moc"

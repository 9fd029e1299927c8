// The mount manager's steps against a stand-in rclone, on both platform records: the command
// lines, the configuration file and the environment, the address rclone gets, an obscure that
// fails, a mount that never comes up, a second mount while the first is starting, taking over or
// learning of a mount of an earlier run (and not taking a reused process id for it), a mount that
// died, the folders of an earlier naming in the cache, a scan of the cache that does not end, and
// a dead or foreign mount on the mount point. The way out (unmount, sign-out, credential changes)
// is tst_mount_fake_stop.
#include "fake_mount_support.h"

#include <services/desktop_mount_service.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>

#include <services/mount_cache.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
        // A configuration file a crash left (with someone's obscured token) goes first.
        QVERIFY(MountTest::writeFile(service.configFileFor(u"42"_s), "[zuno-42]\npass = left-by-a-crash\n"));
        runToEnd(service.mountSite(site()));

        const QString mountPoint = machine.profile() + u"/Vantry Zuno/shop.example"_s;
        const QString log = service.logFileFor(u"shop.example"_s);
        const QString config = service.configFileFor(u"42"_s);
        QVERIFY(service.isMountedPage(u"42"_s));
        QCOMPARE(service.localPathFor(u"42"_s).value_or(QString()), mountPoint);

        const QList<QJsonObject> obscures = callsOf(machine, u"obscure"_s);
        const QList<QJsonObject> mounts = callsOf(machine, u"mount"_s);
        QCOMPARE(obscures.size(), 1);
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(argumentsOf(obscures.first()), (QStringList{u"obscure"_s, u"-"_s}));
        const QString label = u"Vantry Zuno \u2014 shop.example"_s;
        const QStringList expected{u"mount"_s, u"zuno-42:"_s, mountPoint, u"--vfs-cache-mode"_s, u"writes"_s,
                                   u"--volname"_s, label, u"--devname"_s, label, u"--log-file"_s, log,
                                   u"--log-level"_s, u"NOTICE"_s};
        QCOMPARE(argumentsOf(mounts.first()), expected);
        QCOMPARE(expected.size(), 13);

        // The site's remote is defined in a configuration file of the user's alone, beside the log,
        // that rclone reads at its start; the obscured token is in it and nowhere else.
        const QJsonObject env = mounts.first().value(u"environment"_s).toObject();
        QCOMPARE(env.value(u"RCLONE_CONFIG"_s).toString(), config);
        QCOMPARE(QFileInfo(config).absolutePath(), QFileInfo(log).absolutePath());
        for (const QString &name : {u"RCLONE_WEBDAV_URL"_s, u"RCLONE_WEBDAV_VENDOR"_s, u"RCLONE_WEBDAV_USER"_s,
                                    u"RCLONE_WEBDAV_PASS"_s})
            QVERIFY2(!env.contains(name), qPrintable(name));
        const QRegularExpressionMatch pass = QRegularExpression(u"pass = `(fake-obscured-[^`]+)`"_s).match(configOf(mounts.first()));
        QVERIFY2(pass.hasMatch(), qPrintable(configOf(mounts.first())));
        const QString obscured = pass.captured(1);
        QVERIFY(obscured.endsWith(markOf(token)));
        QCOMPARE(configOf(mounts.first()), u"[zuno-42]\ntype = webdav\nurl = `http://127.0.0.1:9/dav/`\nvendor = other\n"
                                           "user = `shop.example`\npass = `"_s + obscured + u"`\n"_s);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions mode(mounts.first().value(u"configPermissions"_s).toInt());
        QVERIFY(mode.testFlag(QFileDevice::ReadOwner));
        QCOMPARE(mode & others, QFileDevice::Permissions());
        // Gone once the mount is up.
        QVERIFY(!QFileInfo::exists(config));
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

        // The running mount is kept as a secure entry, without any form of the token but its digest.
        const QJsonObject record = recordOf(u"42"_s);
        QCOMPARE(qint64(record.value(u"pid"_s).toDouble()), pidOf(mounts.first()));
        QVERIFY(!QJsonDocument(record).toJson().contains(obscured.toUtf8()));
        QCOMPARE(TestSupport::secureValues().value(u"zuno_mount_index"_s), u"[\"42\"]"_s);
        QCOMPARE(TestSupport::secureValues().size(), 2);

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

        // The next mount of this run uses the obscured form made for the first (held in memory,
        // never stored); the remote's name, not its password, names rclone's cache.
        runToEnd(service.mountSite(site()));
        QCOMPARE(callsOf(machine, u"obscure"_s).size(), 1);
        const QList<QJsonObject> again = callsOf(machine, u"mount"_s);
        QCOMPARE(again.size(), 2);
        QCOMPARE(argumentsOf(again.last()).value(1), u"zuno-42:"_s);
        QCOMPARE(configOf(again.last()), configOf(mounts.first()));
        QVERIFY(again.last().value(u"environment"_s).toObject().value(u"RCLONE_RC_PASS"_s)
                != env.value(u"RCLONE_RC_PASS"_s)); // fresh control credentials per mount
        runToEnd(service.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(again.last())));

        // A new token: the same remote and cache folder, the new token in the file.
        runToEnd(service.mountSite(site(u"42"_s, u"shop.example"_s, u"rotated-token"_s)));
        const QJsonObject rotated = callsOf(machine, u"mount"_s).last();
        QCOMPARE(argumentsOf(rotated).value(1), u"zuno-42:"_s);
        QVERIFY(configOf(rotated).contains(markOf(u"rotated-token"_s) + u'`'));
        QCOMPARE(rotated.value(u"environment"_s).toObject().value(u"RCLONE_CACHE_DIR"_s).toString(), service.cacheDirFor(u"42"_s));
        runToEnd(service.unmountAll());
        QVERIFY(ended(pidOf(rotated)));
    }

    // QUrl reads these as 127.0.0.1 and so lets them pass the rule for plain http; rclone gets the
    // address in the very form that was checked, not the text it would resolve its own way.
    void addressAsChecked_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("handed");
        QTest::newRow("hex and short form") << u"http://0x7f.1:9/dav/"_s << u"http://127.0.0.1:9/dav/"_s;
        QTest::newRow("one number") << u"http://2130706433:9/dav/"_s << u"http://127.0.0.1:9/dav/"_s;
        QTest::newRow("a space in the path") << u"http://127.0.0.1:9/my dav/"_s << u"http://127.0.0.1:9/my%20dav/"_s;
    }

    void addressAsChecked()
    {
        QFETCH(QString, given);
        QFETCH(QString, handed);
        FakeMachine machine(FakeMachine::Kind::Linux);
        equip(machine);
        DesktopMountService service(machine.platform());
        DriveCredentials credentials = site();
        credentials.url = given;
        runToEnd(service.mountSite(credentials));
        const QString config = configOf(callsOf(machine, u"mount"_s).value(0));
        QVERIFY2(config.contains(u"\nurl = `"_s + handed + u"`\n"_s), qPrintable(config));
        runToEnd(service.unmountSite(u"42"_s));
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
        QVERIFY(!QFileInfo::exists(service.configFileFor(u"42"_s)));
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
        QVERIFY(!QFileInfo::exists(service.configFileFor(u"42"_s)));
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

        // Another token while the first starts: not the first's outcome; the drive then runs on it.
        QCoro::Task<MountedDrive> withOld = service.mountSite(site(u"43"_s, u"other.example"_s));
        QCoro::Task<MountedDrive> withNew = service.mountSite(site(u"43"_s, u"other.example"_s, u"newer-token"_s));
        runToEnd(std::move(withNew));
        runToEnd(std::move(withOld));
        QList<QJsonObject> onNew;
        for (const QJsonObject &call : callsOf(machine, u"mount"_s)) {
            if (argumentsOf(call).value(1) == u"zuno-43:")
                onNew.append(call);
        }
        QCOMPARE(onNew.size(), 2);
        QVERIFY(ended(pidOf(onNew.first())));
        QVERIFY(configOf(onNew.last()).contains(markOf(u"newer-token"_s) + u'`'));
        QCOMPARE(recordOf(u"43"_s).value(u"token"_s).toString(),
                 QString::fromLatin1(QCryptographicHash::hash("newer-token", QCryptographicHash::Sha256).toHex()));
        QVERIFY(service.isMountedPage(u"43"_s));

        runToEnd(service.unmountAll());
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

    // Earlier versions named rclone's cache folders after a hash of the remote's whole set-up:
    // one such folder holding files not uploaded becomes the remote's, for rclone to upload them
    // (the remote's own clean copies make way); with two, or with files of the remote's own, the
    // notice names them and nothing is moved.
    void earlierNaming_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<QStringList>("namings"); // each holds sub/waiting.txt not uploaded and done.txt uploaded
        QTest::addColumn<bool>("ownPending");     // the remote's own folder holds a file not uploaded
        QTest::addColumn<bool>("handedOver");
        const QString one = u":webdav{A1b2C}"_s;
        QTest::newRow("windows: one") << FakeMachine::Kind::Windows << QStringList{one} << false << true;
        QTest::newRow("linux: one") << FakeMachine::Kind::Linux << QStringList{one} << false << true;
        QTest::newRow("linux: two") << FakeMachine::Kind::Linux << QStringList{one, u":webdav{Zz9}"_s} << false << false;
        QTest::newRow("linux: one, and the remote's own pending") << FakeMachine::Kind::Linux << QStringList{one} << true
                                                                  << false;
    }

    void earlierNaming()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(QStringList, namings);
        QFETCH(bool, ownPending);
        QFETCH(bool, handedOver);
        FakeMachine machine(kind);
        equip(machine);
        DesktopMountService service(machine.platform());
        const QString cache = service.cacheDirFor(u"42"_s);
        const auto put = [&cache](const QString &naming, const QString &relative, const QByteArray &content, bool dirty) {
            const QString data = cache + u"/vfs/"_s + naming + u'/' + relative;
            const QString meta = cache + u"/vfsMeta/"_s + naming + u'/' + relative;
            QDir().mkpath(QFileInfo(data).absolutePath());
            QDir().mkpath(QFileInfo(meta).absolutePath());
            return MountTest::writeFile(data, content)
                   && MountTest::writeFile(meta, R"({"Size": )" + QByteArray::number(content.size())
                                                     + R"(, "Dirty": )" + (dirty ? "true" : "false") + "}");
        };
        for (const QString &naming : namings) {
            QVERIFY(put(naming, u"sub/waiting.txt"_s, "waiting", true));
            QVERIFY(put(naming, u"done.txt"_s, "uploaded long ago", false));
        }
        QVERIFY(put(u"zuno-42"_s, u"copy.txt"_s, "a copy of the server's", false));
        if (ownPending)
            QVERIFY(put(u"zuno-42"_s, u"mine.txt"_s, "mine", true));

        const MountedDrive drive = runToEnd(service.mountSite(site()));
        if (handedOver) {
            QVERIFY2(!drive.notice, qPrintable(drive.notice.value_or(QString())));
            QCOMPARE(MountTest::readFile(cache + u"/vfs/zuno-42/sub/waiting.txt"_s), QByteArray("waiting"));
            QVERIFY(MountTest::readFile(cache + u"/vfsMeta/zuno-42/sub/waiting.txt"_s).contains("\"Dirty\": true"));
            QVERIFY(!QFileInfo::exists(cache + u"/vfs/"_s + namings.first()));
            QVERIFY(!QFileInfo::exists(cache + u"/vfsMeta/"_s + namings.first()));
            QVERIFY(!QFileInfo::exists(cache + u"/vfs/zuno-42/copy.txt"_s));
        } else {
            QStringList parts;
            for (const QString &naming : namings)
                parts.append(u"sub/waiting.txt (in "_s + QDir::toNativeSeparators(cache + u"/vfs/"_s + naming) + u')');
            parts.sort();
            QCOMPARE(drive.notice.value_or(QString()),
                     u"Alcuni file lasciati da un montaggio precedente non sono arrivati al server: "_s + parts.join(u"; "_s)
                         + u". Copiali nel disco per caricarli."_s);
            for (const QString &naming : namings)
                QCOMPARE(MountTest::readFile(cache + u"/vfs/"_s + naming + u"/sub/waiting.txt"_s), QByteArray("waiting"));
            QCOMPARE(MountTest::readFile(cache + u"/vfs/zuno-42/copy.txt"_s), QByteArray("a copy of the server's"));
        }
        // The stand-in uploads nothing: what waits in the remote's folder is named at the unmount,
        // for the site's next mount. (On Windows a file written and not queued looks open for
        // writing, so there it is taken as uploaded first, as rclone would have it.)
        if (kind == FakeMachine::Kind::Windows) {
            QVERIFY(put(u"zuno-42"_s, u"sub/waiting.txt"_s, "waiting", false));
            QCOMPARE(failureOf(service.unmountSite(u"42"_s)), QString());
        } else {
            const QString unmounted = failureOf(service.unmountSite(u"42"_s));
            QCOMPARE(unmounted.startsWith(u"Bad state: Il disco e` smontato"_s), handedOver || ownPending);
        }
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    // A scan of rclone's cache reads every record there; one that does not end (here a record that
    // is a pipe nobody writes to yet) must not hold the event loop.
    void cacheScanNeverHoldsTheEventLoop_data() { addKinds(); }

    void cacheScanNeverHoldsTheEventLoop()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        DesktopMountService service(machine.platform());
        const QString meta = service.cacheDirFor(u"42"_s) + u"/vfsMeta/:webdav{old}"_s;
        QVERIFY(QDir().mkpath(meta));
        const QByteArray pipe = QFile::encodeName(meta + u"/held.txt"_s);
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);

        std::atomic<int> ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(50);
        std::atomic<int> ticksWhileHeld = -1;
        std::thread writer([&pipe, &ticks, &ticksWhileHeld] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ticksWhileHeld = ticks.load();
            // A reader is there once the scan has reached the pipe.
            for (int i = 0; i < 200; ++i) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    const char record[] = R"({"Dirty": false})";
                    [[maybe_unused]] const auto written = ::write(fd, record, sizeof record - 1);
                    ::close(fd);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        runToEnd(service.mountSite(site()));
        writer.join();
        ::unlink(pipe.constData());
        QVERIFY2(ticksWhileHeld >= 30, qPrintable(QString::number(ticksWhileHeld)));
        runToEnd(service.unmountSite(u"42"_s));
    }

    // Windows names no process's mount point: a recorded rclone is one that began when its record
    // says. A process under the recorded id that began at another time (after a reboot, the user's
    // own rclone) is left alone, and the record goes.
    void reusedProcessId_data()
    {
        QTest::addColumn<bool>("sameStart");
        QTest::newRow("began when recorded: the mount, kept") << true;
        QTest::newRow("began at another time: left alone") << false;
    }

    void reusedProcessId()
    {
        QFETCH(bool, sameStart);
        FakeMachine machine(FakeMachine::Kind::Windows);
        equip(machine);
        machine.setMode(u"rc-silent"_s); // only the recorded process id can tell
        auto earlier = std::make_unique<DesktopMountService>(machine.platform());
        runToEnd(earlier->mountSite(site()));
        earlier.reset();
        const qint64 pid = pidOf(callsOf(machine, u"mount"_s).first());
        QJsonObject record = recordOf(u"42"_s);
        if (!sameStart)
            record.insert(u"started"_s, QString::number(record.value(u"started"_s).toString().toLongLong() + 77));
        TestSupport::secureValues().insert(DesktopMountService::mountRecordKey(u"42"_s),
                                           QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));

        DesktopMountService later(machine.platform());
        runToEnd(later.restore());
        QVERIFY(MountProcess::isRunning(pid));
        QCOMPARE(later.isMountedPage(u"42"_s), sameStart);
        QCOMPARE(TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)), sameStart);
        MountProcess::kill(pid);
        QVERIFY(ended(pid));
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

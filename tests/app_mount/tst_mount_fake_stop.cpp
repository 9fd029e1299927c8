// The mount manager's way out against a stand-in rclone, on both platform records: the bounded
// wait for uploads, unmountAll going on and reporting, a busy mount, a file closed while the stop
// runs, a file open for writing on Windows, a remote control that does not answer (or does not
// take the request to end) and ending such a mount, a token the server refuses while files wait,
// and a change of the site's credentials around its mount.
#include "fake_mount_support.h"

#include <services/desktop_mount_service.h>
#include <services/mount_platform.h>
#include <services/mount_process.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QCoroTimer>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace FakeMounts;
using MountTest::FakeMachine;
using TestSupport::exceptionOf;
using TestSupport::failureOf;
using TestSupport::runToEnd;

namespace {

QCoro::Task<void> refuse()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    throw AppError(u"This address is already taken"_s);
}

template<typename E>
bool isA(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
    }
    return false;
}

void appendToLog(const QString &log, const QByteArray &line)
{
    QFile file(log);
    QVERIFY(file.open(QIODevice::Append));
    file.write(line + '\n');
}

// The app runs rclone for nothing but its mounts: what they leave, rclone itself uploads.
bool onlyMountsRan(const FakeMachine &machine)
{
    for (const QJsonObject &call : machine.calls()) {
        const QString verb = argumentsOf(call).value(0);
        if (verb != u"mount" && verb != u"obscure")
            return false;
    }
    return true;
}

} // namespace

class TestMountFakeStop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { _stores = std::make_unique<MountTest::Stores>(); }
    void init() { _stores->reset(); }

    void unmountWaitsForUploads_data() { addKinds(); }

    void unmountWaitsForUploads()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const qint64 pid = pidOf(callsOf(machine, u"mount"_s).first());
        const QString mountPoint = *service.localPathFor(u"42"_s);

        // The bound runs out: the merchant is told, and the mount stays as it was.
        machine.setPendingUploads(2);
        service.setUploadWaitLimit(std::chrono::milliseconds(1200));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(50);
        const QString log = service.logFileFor(u"shop.example"_s);
        QCOMPARE(failureOf(service.unmountSite(u"42"_s)),
                 u"Bad state: Alcuni file sono ancora in caricamento: il disco resta montato. Riprova tra poco. Dettagli in "_s + log);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(service.isMountedPage(u"42"_s));
        QVERIFY(MountProcess::isRunning(pid));
        QVERIFY(machine.platform()->isMounted(mountPoint));
        QVERIFY(TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));

        // rclone's log shows uploads that failed: the message says so.
        QFile appended(log);
        QVERIFY(appended.open(QIODevice::Append));
        appended.write("ERROR : big.bin: vfs cache: failed to upload try #1, will retry in 10s: 507 Insufficient Storage\n");
        appended.close();
        QCOMPARE(failureOf(service.unmountSite(u"42"_s)),
                 u"Bad state: Alcuni file non sono ancora stati caricati e per alcuni il server ha risposto con un errore: "
                 "il disco resta montato. Dettagli in "_s + log);
        QVERIFY(service.isMountedPage(u"42"_s));

        // Once the uploads are done, the unmount goes on.
        service.setUploadWaitLimit(std::chrono::milliseconds(20000));
        QTimer::singleShot(800, this, [&machine] { machine.setPendingUploads(0); });
        QElapsedTimer clock;
        clock.start();
        runToEnd(service.unmountSite(u"42"_s));
        QVERIFY(clock.elapsed() >= 700);
        QVERIFY(ended(pid));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!machine.platform()->isMounted(mountPoint));
    }

    void unmountAllGoesOnAndReports()
    {
        FakeMachine machine(FakeMachine::Kind::Windows);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site(u"1"_s, u"one.example"_s)));
        runToEnd(service.mountSite(site(u"2"_s, u"two.example"_s)));
        // A third still starting when the sign-out begins is ended as well.
        QCoro::Task<MountedDrive> late = service.mountSite(site(u"3"_s, u"three.example"_s));
        runToEnd(service.unmountAll());
        runToEnd(std::move(late));
        for (const QJsonObject &call : callsOf(machine, u"mount"_s))
            QVERIFY(ended(pidOf(call)));
        QCOMPARE(callsOf(machine, u"mount"_s).size(), 3);
        for (const QString &id : {u"1"_s, u"2"_s, u"3"_s})
            QVERIFY(!service.isMountedPage(id));

        // One site still uploading: the others end, the message names its log.
        runToEnd(service.mountSite(site(u"1"_s, u"one.example"_s)));
        runToEnd(service.mountSite(site(u"2"_s, u"two.example"_s)));
        machine.setPendingUploads(1); // the stand-ins all read the same number
        service.setUploadWaitLimit(std::chrono::milliseconds(600));
        const std::exception_ptr kept = exceptionOf(service.unmountAll());
        QVERIFY(isA<MountsKept>(kept));
        QStringList keptIds;
        try {
            std::rethrow_exception(kept);
        } catch (const MountsKept &e) {
            for (const MountsKept::Kept &site : e.kept())
                keptIds.append(site.pageId);
        }
        QCOMPARE(keptIds, (QStringList{u"1"_s, u"2"_s}));
        QString failure;
        try {
            std::rethrow_exception(kept);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        QVERIFY2(failure.startsWith(u"Bad state: Alcuni file sono ancora in caricamento"_s), qPrintable(failure));
        QVERIFY(failure.contains(u"vantry-zuno-one.example.log"_s));
        QVERIFY(failure.contains(u"vantry-zuno-two.example.log"_s));
        QVERIFY(service.isMountedPage(u"1"_s));
        QVERIFY(service.isMountedPage(u"2"_s));
        machine.setPendingUploads(0);
        runToEnd(service.unmountAll());
        QVERIFY(!service.isMountedPage(u"1"_s));
        QVERIFY(!service.isMountedPage(u"2"_s));
    }

    void busyMountStays()
    {
        FakeMachine machine(FakeMachine::Kind::Linux);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const QString mountPoint = *service.localPathFor(u"42"_s);
        machine.installFusermount(false);
        QCOMPARE(failureOf(service.unmountSite(u"42"_s)), u"Bad state: "_s + MountStateError::busyText(mountPoint));
        QVERIFY(service.isMountedPage(u"42"_s));
        QVERIFY(machine.platform()->isMounted(mountPoint));
        machine.installFusermount(true);
        runToEnd(service.unmountSite(u"42"_s));
        QVERIFY(ended(pidOf(callsOf(machine, u"mount"_s).first())));
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    // The app ended with the site mounted: the next run finds the mount and takes it over.

    // A file closed while the stop runs is queued after the last look, and rclone ends without
    // uploading it: it stays in the site's cache, where the site's next mount (the same remote,
    // whatever its token) finds it for rclone to upload; the unmount says so.
    void closedWhileStopping_data() { addKinds(); }

    void closedWhileStopping()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        machine.setVariable(u"FAKE_RCLONE_DIRTY_ON_STOP"_s, u"late.txt"_s);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const QString cache = service.cacheDirFor(u"42"_s);
        const std::exception_ptr failure = exceptionOf(service.unmountSite(u"42"_s));
        QVERIFY(isA<MountEndedWithPending>(failure));
        QCOMPARE(failureOf(service.unmountSite(u"42"_s)), QString()); // ended: nothing to unmount
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     u"Bad state: Il disco e` smontato, ma alcuni file non sono ancora arrivati al server: late.txt (in "_s
                         + QDir::toNativeSeparators(cache + u"/vfs/zuno-42"_s)
                         + u"). Verranno caricati al prossimo montaggio. Dettagli in "_s
                         + service.logFileFor(u"shop.example"_s));
        }
        QVERIFY(ended(pidOf(callsOf(machine, u"mount"_s).first())));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));
        QVERIFY(QFileInfo::exists(cache + u"/vfs/zuno-42/late.txt"_s));
        QVERIFY(QFileInfo::exists(cache + u"/vfsMeta/zuno-42/late.txt"_s));

        // The next mount (here of a later run, with another token) is rclone's same remote on the
        // same cache.
        machine.setVariable(u"FAKE_RCLONE_DIRTY_ON_STOP"_s, QString());
        DesktopMountService later(machine.platform());
        runToEnd(later.mountSite(site(u"42"_s, u"shop.example"_s, u"next-token"_s)));
        const QJsonObject next = callsOf(machine, u"mount"_s).last();
        QCOMPARE(argumentsOf(next).value(1), u"zuno-42:"_s);
        QCOMPARE(next.value(u"environment"_s).toObject().value(u"RCLONE_CACHE_DIR"_s).toString(), cache);
        QVERIFY(configOf(next).contains(markOf(u"next-token"_s)));
        QVERIFY(QFileInfo::exists(cache + u"/vfs/zuno-42/late.txt"_s));
        QVERIFY(onlyMountsRan(machine));
        // rclone uploads it (the stand-in only marks it so).
        QVERIFY(MountTest::writeFile(cache + u"/vfsMeta/zuno-42/late.txt"_s, R"({"Size": 25, "Dirty": false})"));
        runToEnd(later.unmountSite(u"42"_s));
    }

    // On Windows the system does not refuse to end a mount with a file open for writing; such a
    // file keeps the mount: rclone's cache shows it written, neither queued nor uploading. A file
    // written and queued is waited for; once uploaded, the unmount goes on. (On Linux the kernel
    // answers busy: busyMountStays.)
    void openForWriting_data()
    {
        QTest::addColumn<bool>("written"); // the cache's record says "Dirty"
        QTest::addColumn<bool>("queued");  // rclone counts it as a queued upload
        QTest::newRow("written and queued: waited for, then the unmount goes on") << true << true;
        QTest::newRow("written, not queued: open, the mount stays") << true << false;
        QTest::newRow("clean: the unmount goes on") << false << false;
    }

    void openForWriting()
    {
        QFETCH(bool, written);
        QFETCH(bool, queued);
        FakeMachine machine(FakeMachine::Kind::Windows);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const QString meta = service.cacheDirFor(u"42"_s) + u"/vfsMeta/zuno-42/report.docx"_s;
        QVERIFY(MountTest::writeFile(meta, written ? R"({"Size": 0, "Dirty": true})" : R"({"Size": 4, "Dirty": false})"));
        machine.setPendingUploads(queued ? 1 : 0);
        const QString mountPoint = *service.localPathFor(u"42"_s);
        if (written && !queued) {
            QCOMPARE(failureOf(service.unmountSite(u"42"_s)), u"Bad state: "_s + MountStateError::busyText(mountPoint));
            QVERIFY(service.isMountedPage(u"42"_s));
            QVERIFY(machine.platform()->isMounted(mountPoint));
            // Closed and uploaded: the unmount goes on.
            QVERIFY(MountTest::writeFile(meta, R"({"Size": 4, "Dirty": false})"));
        }
        if (queued) {
            // rclone uploads it a moment later.
            QTimer::singleShot(800, this, [&machine, meta] {
                MountTest::writeFile(meta, R"({"Size": 4, "Dirty": false})");
                machine.setPendingUploads(0);
            });
        }
        QElapsedTimer clock;
        clock.start();
        runToEnd(service.unmountSite(u"42"_s));
        if (queued)
            QVERIFY(clock.elapsed() >= 700);
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(ended(pidOf(callsOf(machine, u"mount"_s).first())));
        QVERIFY(onlyMountsRan(machine));
    }

    // Windows: rclone answers its remote control but does not take the request to end. Cut off,
    // it would cut a file still open, so the drive stays mounted and the message says so; ending
    // it anyway (on the merchant's word) keeps its cache for the site's next mount.
    void quitNotTaken()
    {
        FakeMachine machine(FakeMachine::Kind::Windows);
        equip(machine);
        machine.setMode(u"quit-silent"_s);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const qint64 pid = pidOf(callsOf(machine, u"mount"_s).first());
        const QString mountPoint = *service.localPathFor(u"42"_s);
        const std::exception_ptr failure = exceptionOf(service.unmountSite(u"42"_s));
        QVERIFY(isA<MountControlSilent>(failure));
        QCOMPARE(failureOf(service.unmountSite(u"42"_s)),
                 u"Bad state: rclone e` in esecuzione ma non risponde al suo controllo remoto, quindi non si sa se ha "
                 "caricato tutti i file: il disco resta montato. Dettagli in "_s
                     + service.logFileFor(u"shop.example"_s));
        QVERIFY(MountProcess::isRunning(pid));
        QVERIFY(service.isMountedPage(u"42"_s));
        QVERIFY(machine.platform()->isMounted(mountPoint));
        QVERIFY(TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));
        endAndKeepTheCache(machine, service, pid);
    }

    // rclone runs but its remote control does not answer: the message says so and names the
    // log, within the bound, and the drive stays mounted until it is ended on purpose.
    void silentControl_data() { addKinds(); }

    void silentControl()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        equip(machine);
        machine.setMode(u"rc-silent"_s);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        service.setUploadWaitLimit(std::chrono::milliseconds(4000));
        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure = exceptionOf(service.unmountSite(u"42"_s));
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(isA<MountControlSilent>(failure));
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     u"Bad state: rclone e` in esecuzione ma non risponde al suo controllo remoto, quindi non si sa se ha "
                     "caricato tutti i file: il disco resta montato. Dettagli in "_s
                         + service.logFileFor(u"shop.example"_s));
        }
        QVERIFY(service.isMountedPage(u"42"_s));
        QVERIFY(machine.platform()->isMounted(*service.localPathFor(u"42"_s)));
        endAndKeepTheCache(machine, service, pidOf(callsOf(machine, u"mount"_s).first()));
    }

    // rclone's log shows the server refusing the token (changed elsewhere) while files wait: the
    // unmount says so at once and the mount stays. Only what this mount's rclone wrote counts, and
    // only a refusal of the token (401): a 403 is a refusal of one file, waited for as any upload.
    void refusedTokenWhileMounted_data()
    {
        QTest::addColumn<QByteArray>("before"); // in the log before the mount began
        QTest::addColumn<QByteArray>("after");  // written by this mount's rclone
        QTest::addColumn<bool>("refused");
        const QByteArray unauthorized = "ERROR : after.txt: Failed to copy: Unauthorized: 401 Unauthorized";
        const QByteArray forbidden = "ERROR : after.txt: Failed to copy: Forbidden: 403 Forbidden";
        QTest::newRow("401 while files wait") << QByteArray() << unauthorized << true;
        QTest::newRow("403: waited for") << QByteArray() << forbidden << false;
        QTest::newRow("401 of an earlier mount: waited for") << unauthorized << QByteArray() << false;
    }

    void refusedTokenWhileMounted()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, refused);
        FakeMachine machine(FakeMachine::Kind::Linux);
        equip(machine);
        DesktopMountService service(machine.platform());
        const QString log = service.logFileFor(u"shop.example"_s);
        QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));
        if (!before.isEmpty())
            appendToLog(log, before);
        runToEnd(service.mountSite(site()));
        if (!after.isEmpty())
            appendToLog(log, after);
        machine.setPendingUploads(1);
        service.setUploadWaitLimit(std::chrono::milliseconds(1500));
        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure = exceptionOf(service.unmountSite(u"42"_s));
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(isA<MountTokenRefused>(failure), refused);
        if (refused) {
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(text, u"Bad state: Il server non accetta piu` il token del disco di shop.example, quindi rclone non "
                           "puo` caricare i file che attendono: il disco resta montato e non si perde nulla. Con un nuovo "
                           "token il disco si monta di nuovo e rclone li carica. Dettagli in "_s
                               + log);
        } else {
            QVERIFY(clock.elapsed() >= 1400);
            QVERIFY2(text.startsWith(u"Bad state: Alcuni file "_s), qPrintable(text));
        }
        QVERIFY(service.isMountedPage(u"42"_s));
        QVERIFY(machine.platform()->isMounted(*service.localPathFor(u"42"_s)));

        if (!refused) {
            machine.setPendingUploads(0);
            runToEnd(service.unmountSite(u"42"_s));
            return;
        }
        // A change of the token ends it without waiting: what it holds goes up with the new mount.
        const RemountOutcome outcome = runToEnd(service.changeCredentials(
            u"42"_s, [] { return nothing(); },
            [] { return given(site(u"42"_s, u"shop.example"_s, u"new-token"_s)); }));
        QVERIFY(outcome.wasMounted);
        QVERIFY(!outcome.failure);
        QVERIFY(configOf(callsOf(machine, u"mount"_s).last()).contains(markOf(u"new-token"_s)));
        machine.setPendingUploads(0);
        runToEnd(service.unmountSite(u"42"_s));
    }

    // Files that a mount with another token left in the site's cache go up with the next mount's
    // credentials; one that cannot is named in the mount's notice and stays.

    // A change of the site's token or address runs while the site is unmounted, and the site is
    // mounted again afterwards (a new address: on its new folder). A mount that cannot end
    // refuses the change: it does not run.
    void changeCredentials()
    {
        FakeMachine machine(FakeMachine::Kind::Linux);
        equip(machine);
        DesktopMountService service(machine.platform());
        runToEnd(service.mountSite(site()));
        const QString oldFolder = *service.localPathFor(u"42"_s);
        bool ranUnmounted = false;
        const auto moved = site(u"42"_s, u"moved.example"_s, u"new-token"_s);
        const RemountOutcome outcome = runToEnd(service.changeCredentials(
            u"42"_s, [&] { ranUnmounted = !service.isMountedPage(u"42"_s) && !machine.platform()->isMounted(oldFolder);
                           return nothing(); },
            [moved] { return given(moved); }));
        QVERIFY(ranUnmounted);
        QVERIFY(outcome.wasMounted);
        QVERIFY(!outcome.failure);
        QCOMPARE(service.localPathFor(u"42"_s).value_or(QString()), machine.profile() + u"/Vantry Zuno/moved.example"_s);
        QVERIFY(!QFileInfo::exists(oldFolder));
        QCOMPARE(callsOf(machine, u"mount"_s).size(), 2);
        QVERIFY(configOf(callsOf(machine, u"mount"_s).last()).contains(u"user = `moved.example`"_s));

        machine.installFusermount(false);
        bool ran = false;
        const QString failure = failureOf(service.changeCredentials(
            u"42"_s, [&ran] { ran = true; return nothing(); }));
        QCOMPARE(failure, u"Bad state: "_s + MountStateError::busyText(*service.localPathFor(u"42"_s)));
        QVERIFY(!ran);
        QVERIFY(service.isMountedPage(u"42"_s));
        machine.installFusermount(true);

        // A change that fails changed nothing: the drive comes up again as it was, and the
        // change's failure is what the caller hears.
        const int before = int(callsOf(machine, u"mount"_s).size());
        QCOMPARE(failureOf(service.changeCredentials(u"42"_s, [] { return refuse(); }, [moved] { return given(moved); })), u"This address is already taken"_s);
        QVERIFY(service.isMountedPage(u"42"_s));
        QCOMPARE(service.localPathFor(u"42"_s).value_or(QString()), machine.profile() + u"/Vantry Zuno/moved.example"_s);
        QCOMPARE(int(callsOf(machine, u"mount"_s).size()), before + 1);

        // A change that fails, and the drive does not come up again either: the caller hears both.
        auto insecure = moved;
        insecure.url = u"http://dav.example.com/"_s;
        const QString both = failureOf(service.changeCredentials(u"42"_s, [] { return refuse(); }, [insecure] { return given(insecure); }));
        QCOMPARE(both, u"This address is already taken\nBad state: Il disco si monta solo da un indirizzo https (http solo "
                       "verso questo computer), perche` il token viaggia con ogni richiesta: http://dav.example.com/"_s);
        QVERIFY(!service.isMountedPage(u"42"_s));

        // Not mounted: only the change runs.
        runToEnd(service.unmountSite(u"42"_s));
        const RemountOutcome unmounted = runToEnd(service.changeCredentials(
            u"42"_s, [&ran] { ran = true; return nothing(); }));
        QVERIFY(ran);
        QVERIFY(!unmounted.wasMounted);
        QCOMPARE(int(callsOf(machine, u"mount"_s).size()), before + 1);
    }

private:
    // Ends the site's rclone without its remote control: the mount and its record go, the cache stays.
    void endAndKeepTheCache(FakeMachine &machine, DesktopMountService &service, qint64 pid)
    {
        const QString mountPoint = *service.localPathFor(u"42"_s);
        const QString kept = service.cacheDirFor(u"42"_s) + u"/vfs/zuno-42/waiting.txt"_s;
        QVERIFY(MountTest::writeFile(kept, "waits for the next mount"));
        runToEnd(service.endSite(u"42"_s));
        QVERIFY(ended(pid));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!machine.platform()->isMounted(mountPoint));
        QVERIFY(!TestSupport::secureValues().contains(DesktopMountService::mountRecordKey(u"42"_s)));
        QCOMPARE(MountTest::readFile(kept), QByteArray("waits for the next mount"));
    }

    std::unique_ptr<MountTest::Stores> _stores;
};

QTEST_GUILESS_MAIN(TestMountFakeStop)
#include "tst_mount_fake_stop.moc"

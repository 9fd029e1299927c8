// The mount manager's rules on both platform records, on a made-up machine: blockers, the rclone
// search, the umbrella folder, the mount table, and the WebDAV users that must never become a path.
#include "mount_test_support.h"

#include <services/desktop_mount_service.h>
#include <services/linux_mount_platform.h>
#include <services/mount_platform.h>
#include <services/windows_mount_platform.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using MountTest::FakeMachine;
using TestSupport::failureOf;
using TestSupport::runToEnd;

Q_DECLARE_METATYPE(FakeMachine::Kind)

namespace {

DriveCredentials credentialsFor(const QString &user)
{
    return DriveCredentials{u"42"_s, u"http://127.0.0.1:9/"_s, user, u"plain-token-123"_s};
}

QString blockerText(const QList<MountBlocker> &blockers)
{
    QStringList texts;
    for (const MountBlocker b : blockers)
        texts.append(toString(b));
    return texts.join(u", "_s);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestMountRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The running system's rules read HOME: never the real one.
        QVERIFY(_home.isValid());
        qputenv("HOME", QFile::encodeName(_home.path()));
        qputenv("USERPROFILE", QFile::encodeName(_home.path()));
        _stores = std::make_unique<MountTest::Stores>();
    }
    void init() { _stores->reset(); }

    void textForms()
    {
        QCOMPARE(toString(MountBlocker::rcloneMissing), u"MountBlocker.rcloneMissing"_s);
        QCOMPARE(toString(MountBlocker::fuseMissing), u"MountBlocker.fuseMissing"_s);
        const MountStateError error(u"Impossibile trovare il binario di montaggio rclone."_s);
        QCOMPARE(error.toString(), u"Bad state: Impossibile trovare il binario di montaggio rclone."_s);
        QCOMPARE(error.detail(), u"Impossibile trovare il binario di montaggio rclone."_s);
        const AppError &asAppError = error;
        QCOMPARE(QString::fromUtf8(asAppError.what()), error.toString());
    }

    void blockerOrder_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<bool>("rclone");
        QTest::addColumn<bool>("driver");
        QTest::addColumn<QString>("expected");
        for (const auto kind : {FakeMachine::Kind::Windows, FakeMachine::Kind::Linux}) {
            const char *name = kind == FakeMachine::Kind::Windows ? "windows" : "linux";
            QTest::addRow("%s: both there", name) << kind << true << true << QString();
            QTest::addRow("%s: no rclone", name) << kind << false << true << u"MountBlocker.rcloneMissing"_s;
            QTest::addRow("%s: no driver", name) << kind << true << false << u"MountBlocker.fuseMissing"_s;
            QTest::addRow("%s: neither", name) << kind << false << false
                                               << u"MountBlocker.rcloneMissing, MountBlocker.fuseMissing"_s;
        }
    }

    void blockerOrder()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(bool, rclone);
        QFETCH(bool, driver);
        QFETCH(QString, expected);
        FakeMachine machine(kind);
        if (rclone)
            machine.installRclone(kind == FakeMachine::Kind::Windows ? u"app/bin/rclone.exe"_s : u"pathbin/rclone"_s);
        if (driver)
            machine.installFileSystemDriver();
        DesktopMountService service(machine.platform());
        QCOMPARE(blockerText(runToEnd(service.blockers())), expected);
    }

    void windowsDriverFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("found");
        QTest::newRow("x86 folder") << u"C/Program Files (x86)/WinFsp/bin/winfsp-x64.dll"_s << true;
        QTest::newRow("program files") << u"C/Program Files/WinFsp/bin/winfsp-x64.dll"_s << true;
        QTest::newRow("other library") << u"C/Program Files/WinFsp/bin/winfsp-x86.dll"_s << false;
        QTest::newRow("a folder of that name") << u"C/Program Files/WinFsp/bin/winfsp-x64.dll/x"_s << false;
    }

    void windowsDriverFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, found);
        FakeMachine machine(FakeMachine::Kind::Windows);
        machine.makeFile(file);
        QCOMPARE(machine.platform()->hasUserFilesystemDriver(), found);
        QCOMPARE(WindowsMountPlatform::driverFiles().value(0), u"C:\\Program Files (x86)\\WinFsp\\bin\\winfsp-x64.dll"_s);
    }

    // rclone creates the mount point as a folder when the mount is up; anything else is no mount.
    void windowsMountSign_data()
    {
        QTest::addColumn<QString>("made"); // "", "folder" or "file"
        QTest::addColumn<bool>("mounted");
        QTest::newRow("nothing there") << QString() << false;
        QTest::newRow("a folder") << u"folder"_s << true;
        QTest::newRow("a file of that name") << u"file"_s << false;
    }

    void windowsMountSign()
    {
        QFETCH(QString, made);
        QFETCH(bool, mounted);
        FakeMachine machine(FakeMachine::Kind::Windows);
        const QString mountPoint = machine.profile() + u"/Vantry Zuno/shop.example"_s;
        if (made == u"folder")
            QVERIFY(QDir().mkpath(mountPoint));
        else if (made == u"file")
            machine.makeFile(u"profile/Vantry Zuno/shop.example"_s, "not a mount");
        QCOMPARE(machine.platform()->isMounted(mountPoint), mounted);
    }

    void linuxDriver_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("fusermount");
        QTest::addColumn<bool>("found");
        QTest::newRow("both") << true << true << true;
        QTest::newRow("no /dev/fuse") << false << true << false;
        QTest::newRow("no fusermount3") << true << false << false;
    }

    void linuxDriver()
    {
        QFETCH(bool, device);
        QFETCH(bool, fusermount);
        QFETCH(bool, found);
        FakeMachine machine(FakeMachine::Kind::Linux);
        if (device)
            machine.makeFile(u"dev/fuse"_s);
        if (fusermount)
            machine.installScript(u"fusermount3"_s, "exit 0");
        QCOMPARE(machine.platform()->hasUserFilesystemDriver(), found);
    }

    // Candidates by index: Resources above the executable's folder, beside the executable, then the
    // four rooted folders; "where" only when none of them exists.
    void windowsRcloneSearch_data()
    {
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<QByteArray>("whereScript");
        QTest::addColumn<QString>("expected"); // "<n>" for candidate n, otherwise the path itself
        QTest::addColumn<bool>("whereRuns");
        const QByteArray whereFinds = "printf '\\r\\n   \\r\\n  C:\\\\Tools\\\\rclone.exe  \\r\\nD:\\\\x\\\\rclone.exe\\r\\n'";
        QTest::newRow("Resources wins over beside") << QList<int>{0, 1} << whereFinds << u"0"_s << false;
        QTest::newRow("beside the executable") << QList<int>{1, 2, 5} << whereFinds << u"1"_s << false;
        QTest::newRow("homebrew folder") << QList<int>{2, 3} << whereFinds << u"2"_s << false;
        QTest::newRow("usr local") << QList<int>{3, 4} << whereFinds << u"3"_s << false;
        QTest::newRow("usr bin") << QList<int>{4, 5} << whereFinds << u"4"_s << false;
        QTest::newRow("bin") << QList<int>{5} << whereFinds << u"5"_s << false;
        QTest::newRow("where, first non-blank line trimmed") << QList<int>{} << whereFinds << u"C:\\Tools\\rclone.exe"_s << true;
        QTest::newRow("where finds nothing") << QList<int>{} << QByteArray("echo 'INFO: not found' >&2; exit 1") << QString() << true;
        QTest::newRow("where answers only blanks") << QList<int>{} << QByteArray("printf '\\r\\n \\n'") << QString() << true;
    }

    void windowsRcloneSearch()
    {
        QFETCH(QList<int>, present);
        QFETCH(QByteArray, whereScript);
        QFETCH(QString, expected);
        QFETCH(bool, whereRuns);
        FakeMachine machine(FakeMachine::Kind::Windows);
        const QStringList relative{u"app/Resources/rclone.exe"_s, u"app/bin/rclone.exe"_s, u"opt/homebrew/bin/rclone.exe"_s,
                                   u"usr/local/bin/rclone.exe"_s, u"usr/bin/rclone.exe"_s, u"bin/rclone.exe"_s};
        for (int index : present)
            machine.makeFile(relative.at(index));
        machine.installScript(u"where"_s, "echo \"$@\" >> '" + machine.path(u"where-ran"_s).toUtf8() + "'\n" + whereScript);
        machine.installFileSystemDriver();
        DesktopMountService service(machine.platform());

        bool isIndex = false;
        const int index = expected.toInt(&isIndex);
        const QString wanted = isIndex ? QDir::cleanPath(machine.path(relative.at(index))) : expected;
        const QList<MountBlocker> blockers = runToEnd(service.blockers());
        QCOMPARE(blockers.contains(MountBlocker::rcloneMissing), wanted.isEmpty());
        const QStringList candidates = machine.platform()->rcloneCandidates();
        QCOMPARE(candidates.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(QDir::cleanPath(candidates.at(i)), QDir::cleanPath(machine.path(relative.at(i))));
        QCOMPARE(QFileInfo::exists(machine.path(u"where-ran"_s)), whereRuns);
        if (whereRuns) {
            QFile ran(machine.path(u"where-ran"_s));
            QVERIFY(ran.open(QIODevice::ReadOnly));
            QCOMPARE(ran.readAll().trimmed(), QByteArray("rclone.exe"));
            const std::optional<QString> found = runToEnd(machine.platform()->lookUpRclone());
            QCOMPARE(found.value_or(QString()), wanted);
        }
    }

    void linuxRcloneSearch()
    {
        FakeMachine machine(FakeMachine::Kind::Linux);
        QDir().mkpath(machine.path(u"second"_s));
        MountHost host = machine.host();
        host.environment.insert(u"PATH"_s, machine.binFolder() + u':' + machine.path(u"second"_s));
        QVERIFY(!runToEnd(MountPlatform::forLinux(host)->lookUpRclone()));

        // Only an executable counts, the first on PATH wins, and nothing is cached.
        machine.makeFile(u"pathbin/rclone"_s, "not executable");
        machine.installRclone(u"second/rclone"_s);
        QCOMPARE(runToEnd(MountPlatform::forLinux(host)->lookUpRclone()).value_or(QString()), machine.path(u"second/rclone"_s));
        QFile::remove(machine.path(u"pathbin/rclone"_s));
        machine.installRclone(u"pathbin/rclone"_s);
        QCOMPARE(runToEnd(MountPlatform::forLinux(host)->lookUpRclone()).value_or(QString()), machine.path(u"pathbin/rclone"_s));
        QVERIFY(MountPlatform::forLinux(host)->rcloneCandidates().isEmpty());
    }

    void umbrella_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<int>("profile"); // 0 set, 1 unset, 2 set but empty
        QTest::addColumn<bool>("underProfile");
        for (const auto kind : {FakeMachine::Kind::Windows, FakeMachine::Kind::Linux}) {
            const char *name = kind == FakeMachine::Kind::Windows ? "USERPROFILE" : "HOME";
            QTest::addRow("%s set", name) << kind << 0 << true;
            QTest::addRow("%s unset", name) << kind << 1 << false;
            QTest::addRow("%s empty", name) << kind << 2 << false;
        }
    }

    void umbrella()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(int, profile);
        QFETCH(bool, underProfile);
        FakeMachine machine(kind);
        MountHost host = machine.host(profile != 0);
        if (profile == 2)
            host.environment.insert(kind == FakeMachine::Kind::Windows ? u"USERPROFILE"_s : u"HOME"_s, QString());
        auto platform = kind == FakeMachine::Kind::Windows ? MountPlatform::forWindows(host) : MountPlatform::forLinux(host);
        const QString expected = (underProfile ? machine.profile() : machine.temp()) + u"/Vantry Zuno"_s;
        QVERIFY(!QFileInfo::exists(expected));
        DesktopMountService service(std::move(platform));
        QCOMPARE(service.umbrellaFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(service.umbrellaFolder(), expected); // an existing folder is fine
    }

    void hostUmbrella()
    {
        // The static form needs no instance and uses the running system's rules.
        const QString folder = DesktopMountService::umbrella();
        QCOMPARE(folder, _home.path() + u"/Vantry Zuno"_s);
        QVERIFY(QFileInfo(folder).isDir());
    }

    void mountTable()
    {
        const QByteArray table = "proc /proc proc rw 0 0\n"
                                 "Vantry\\040Zuno\\040\xe2\x80\x94\\040a.example /home/u/Vantry\\040Zuno/a.example fuse.rclone rw 0 0\n"
                                 "x /tmp/tab\\011and\\134back fuse rw 0 0\n"
                                 "x /tmp/trailing\\04 fuse rw 0 0\n";
        QCOMPARE(LinuxMountPlatform::mountPoints(table),
                 (QStringList{u"/proc"_s, u"/home/u/Vantry Zuno/a.example"_s, u"/tmp/tab\tand\\back"_s, u"/tmp/trailing\\04"_s}));

        FakeMachine machine(FakeMachine::Kind::Linux);
        machine.makeFile(u"mounts"_s, table);
        const auto platform = machine.platform();
        QVERIFY(platform->isMounted(u"/home/u/Vantry Zuno/a.example"_s));
        QVERIFY(platform->isMounted(u"/home/u/Vantry Zuno/a.example/"_s));
        QVERIFY(!platform->isMounted(u"/home/u/Vantry Zuno"_s));
        QVERIFY(!platform->isMounted(u"/home/u/Vantry Zuno/a.exampl"_s));
    }

    // The WebDAV user comes from the backend; one that would not name exactly one folder inside
    // the umbrella (and one file in the temporary folder) is refused before anything is made.
    void refusedUsers_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shown");
        const QList<std::pair<QString, QString>> users{
            {QString(), u"\"\""_s},
            {u"."_s, u"\".\""_s},
            {u".."_s, u"\"..\""_s},
            {u"../escape"_s, u"\"../escape\""_s},
            {u"a/b"_s, u"\"a/b\""_s},
            {u"a\\b"_s, u"\"a\\b\""_s},
            {u"..\\..\\Windows"_s, u"\"..\\..\\Windows\""_s},
            {u"C:"_s, u"\"C:\""_s},
            {u"c:site"_s, u"\"c:site\""_s},
            {u"site.example:stream"_s, u"\"site.example:stream\""_s},
            {u"tab\there"_s, u"\"tab?here\""_s},
            {u"line\nbreak"_s, u"\"line?break\""_s},
            {u"nul"_s + QChar(0) + u"byte"_s, u"\"nul?byte\""_s},
            {u"del\x7f"_s, u"\"del?\""_s},
            {u"CON"_s, u"\"CON\""_s},
            {u"nul"_s, u"\"nul\""_s},
            {u"Aux.example.com"_s, u"\"Aux.example.com\""_s},
            {u"com1"_s, u"\"com1\""_s},
            {u"LPT9.txt"_s, u"\"LPT9.txt\""_s},
            {u"conout$"_s, u"\"conout$\""_s},
            {u"site."_s, u"\"site.\""_s},
            {u"site "_s, u"\"site \""_s},
        };
        for (const auto kind : {FakeMachine::Kind::Windows, FakeMachine::Kind::Linux}) {
            const char *name = kind == FakeMachine::Kind::Windows ? "windows" : "linux";
            for (const auto &[user, shown] : users)
                QTest::addRow("%s: %s", name, qPrintable(shown)) << kind << user << shown;
        }
    }

    void refusedUsers()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(QString, user);
        QFETCH(QString, shown);
        FakeMachine machine(kind);
        machine.installRclone(kind == FakeMachine::Kind::Windows ? u"app/bin/rclone.exe"_s : u"pathbin/rclone"_s);
        machine.installFileSystemDriver();
        DesktopMountService service(machine.platform());
        QCOMPARE(failureOf(service.mountSite(credentialsFor(user))),
                 u"Bad state: Nome utente WebDAV non utilizzabile come nome di cartella: "_s + shown);
        QVERIFY(entriesOf(machine.profile()).isEmpty());
        QVERIFY(entriesOf(machine.temp()).isEmpty());
        QVERIFY(machine.calls().isEmpty());
        QVERIFY(TestSupport::secureValues().isEmpty());
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    // A usable name passes; with both components missing the mount then fails on the blockers,
    // after the umbrella and the mount point have been prepared and an old log deleted.
    void acceptedUsersStopAtBlockers_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<QString>("user");
        for (const auto kind : {FakeMachine::Kind::Windows, FakeMachine::Kind::Linux}) {
            const char *name = kind == FakeMachine::Kind::Windows ? "windows" : "linux";
            for (const QString &user : {u"shop.example.com"_s, u"\u00fcn\u00efcode.example"_s, u"my site"_s, u"console.example"_s})
                QTest::addRow("%s: %s", name, qPrintable(user)) << kind << user;
        }
    }

    void acceptedUsersStopAtBlockers()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(QString, user);
        FakeMachine machine(kind);
        const QString log = machine.temp() + u"/vantry-zuno-"_s + user + u".log"_s;
        machine.makeFile(u"temp/vantry-zuno-"_s + user + u".log"_s, "an earlier attempt");
        const QString mountPoint = machine.profile() + u"/Vantry Zuno/"_s + user;
        if (kind == FakeMachine::Kind::Windows)
            QDir().mkpath(mountPoint); // a leftover, empty: removed, since rclone must create it
        DesktopMountService service(machine.platform());
        QCOMPARE(failureOf(service.mountSite(credentialsFor(user))),
                 u"Bad state: Non si puo` montare: MountBlocker.rcloneMissing, MountBlocker.fuseMissing"_s);
        QVERIFY(QFileInfo(machine.profile() + u"/Vantry Zuno"_s).isDir());
        QCOMPARE(QFileInfo(mountPoint).isDir(), kind == FakeMachine::Kind::Linux);
        QVERIFY(!QFileInfo::exists(log));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!service.localPathFor(u"42"_s));
    }

    void leftoverMountPointWithFiles_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("windows") << FakeMachine::Kind::Windows << u"Cannot delete the folder "_s;
        QTest::newRow("linux") << FakeMachine::Kind::Linux << u"Cannot mount on "_s;
    }

    void leftoverMountPointWithFiles()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(QString, message);
        FakeMachine machine(kind);
        machine.makeFile(u"profile/Vantry Zuno/full.example/kept.txt"_s, "mine");
        DesktopMountService service(machine.platform());
        const QString failure = failureOf(service.mountSite(credentialsFor(u"full.example"_s)));
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        QVERIFY(!failure.startsWith(u"Bad state"_s));
        QVERIFY(QFileInfo::exists(machine.profile() + u"/Vantry Zuno/full.example/kept.txt"_s));
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    void withoutRecordNothingHappens()
    {
        FakeMachine machine(FakeMachine::Kind::Windows);
        machine.installScript(u"explorer"_s, "echo \"$@\" > '" + machine.path(u"explorer-ran"_s).toUtf8() + "'");
        DesktopMountService service(machine.platform());
        QVERIFY(!service.isMountedPage(u"7"_s));
        QVERIFY(!service.localPathFor(u"7"_s));
        runToEnd(service.unmountSite(u"7"_s));
        runToEnd(service.revealInFileManager(u"7"_s));
        runToEnd(service.unmountAll());
        QVERIFY(!QFileInfo::exists(machine.path(u"explorer-ran"_s)));
    }

private:
    QTemporaryDir _home;
    std::unique_ptr<MountTest::Stores> _stores;
};

QTEST_GUILESS_MAIN(TestMountRules)
#include "tst_mount_rules.moc"

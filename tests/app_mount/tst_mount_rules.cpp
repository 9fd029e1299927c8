// The mount manager's rules on both platform records, on a made-up machine: blockers, the rclone
// search, the umbrella folder, the mount table, the WebDAV users that must never become a path,
// the site's rclone remote, and how a recorded rclone is told from another process (Windows).
#include "mount_test_support.h"

#include <services/desktop_mount_service.h>
#include <services/linux_mount_platform.h>
#include <services/mount_process.h>
#include <services/mount_platform.h>
#include <services/windows_mount_platform.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using MountTest::FakeMachine;
using TestSupport::failureOf;
using TestSupport::runToEnd;

// Checks the desktop mount service and its Windows and Linux platform rules against a FakeMachine,
// a made-up filesystem and environment, so that no test reaches the real system. Most tests follow
// the same steps. They build a FakeMachine of one kind and install or leave out rclone and the
// filesystem driver. They then wrap machine.platform() in a DesktopMountService and run it through
// runToEnd or failureOf. Finally they check the returned text and what was left on disk or in
// machine.calls(). initTestCase points HOME and USERPROFILE at a private temporary folder, and
// init resets the shared Stores before each test function. Data functions feed the same body once
// per platform kind wherever a rule holds for both.
Q_DECLARE_METATYPE(FakeMachine::Kind)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Builds credentials for page 42 with a plain http address on the loopback, which the address rule
// accepts, so that only the user name varies between callers.
DriveCredentials credentialsFor(const QString &user)
{
    return DriveCredentials{u"42"_s, u"http://127.0.0.1:9/"_s, user, u"plain-token-123"_s};
}

// Joins the blockers' text forms with ", " in the order the service returned them, so a comparison
// with one string also checks the order; an empty list gives an empty string, which matches the
// rows where nothing is missing.
QString blockerText(const QList<MountBlocker> &blockers)
{
    QStringList texts;
    for (const MountBlocker b : blockers)
        texts.append(toString(b));
    return texts.join(u", "_s);
}

// Lists every entry of a folder, hidden ones included, so the emptiness checks also catch dot
// files; a folder that does not exist gives an empty list.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Shared data function for tests whose rule is the same on both platforms: one row per kind, named
// after it.
void addKinds()
{
    QTest::addColumn<FakeMachine::Kind>("kind");
    QTest::newRow("windows") << FakeMachine::Kind::Windows;
    QTest::newRow("linux") << FakeMachine::Kind::Linux;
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
        // Created only after HOME and USERPROFILE are redirected, and reset by init before each
        // test function, so values one test records never reach the next.
        _stores = std::make_unique<MountTest::Stores>();
    }
    void init() { _stores->reset(); }

    // Pins the text forms the other tests compare against: a blocker prints as its qualified enum
    // name, and a MountStateError puts "Bad state: " before its detail while detail() keeps the
    // bare message; what() through the AppError base gives the same full text.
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
        // Each platform gets the same four rows; the row with neither component fixes
        // rcloneMissing before fuseMissing.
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
        // rclone goes where each platform finds it: beside the executable on Windows, and in the
        // fake PATH folder on Linux.
        if (rclone)
            machine.installRclone(kind == FakeMachine::Kind::Windows ? u"app/bin/rclone.exe"_s : u"pathbin/rclone"_s);
        if (driver)
            machine.installFileSystemDriver();
        DesktopMountService service(machine.platform());
        // The expected string is compared whole, so both the set of blockers and their order are
        // checked.
        QCOMPARE(blockerText(runToEnd(service.blockers())), expected);
    }

    void windowsDriverFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("found");
        QTest::newRow("x86 folder") << u"C/Program Files (x86)/WinFsp/bin/winfsp-x64.dll"_s << true;
        QTest::newRow("program files") << u"C/Program Files/WinFsp/bin/winfsp-x64.dll"_s << true;
        // Only the x64 library counts, and only as a file: a folder bearing that name does not
        // count as the driver.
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
        // The fake machine maps drive C to its "C" folder, while driverFiles() gives real Windows
        // paths, with the x86 Program Files place first.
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
        // The mount point is the site's folder inside the umbrella under the profile.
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
        // The driver needs both /dev/fuse and fusermount3; either one alone is reported as
        // missing.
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

    // Candidates by index: Resources above the executable's folder, then beside the executable;
    // "where" only when neither exists. Folders at the root of the drive (2 to 5), which any local
    // user can make, are never looked at.
    void windowsRcloneSearch_data()
    {
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<QByteArray>("whereScript");
        QTest::addColumn<QString>("expected"); // "<n>" for candidate n, otherwise the path itself
        QTest::addColumn<bool>("whereRuns");
        // The output starts with a blank CRLF line and a line of spaces, then a padded path, then
        // a second match: the first non-blank line, trimmed, must be taken, and the later one
        // ignored.
        const QByteArray whereFinds = "printf '\\r\\n   \\r\\n  C:\\\\Tools\\\\rclone.exe  \\r\\nD:\\\\x\\\\rclone.exe\\r\\n'";
        // where fails with its message on stderr; this must read as nothing found, not as a path.
        const QByteArray whereFindsNothing = "echo 'INFO: not found' >&2; exit 1";
        // The last column says whether where must have run: only when neither candidate 0 nor
        // candidate 1 exists.
        QTest::newRow("Resources wins over beside") << QList<int>{0, 1} << whereFinds << u"0"_s << false;
        QTest::newRow("beside the executable") << QList<int>{1, 2, 5} << whereFinds << u"1"_s << false;
        QTest::newRow("homebrew folder at the root: not taken") << QList<int>{2} << whereFindsNothing << QString() << true;
        QTest::newRow("usr local at the root: not taken") << QList<int>{3} << whereFindsNothing << QString() << true;
        QTest::newRow("usr bin at the root: not taken") << QList<int>{4} << whereFindsNothing << QString() << true;
        QTest::newRow("bin at the root: not taken") << QList<int>{5} << whereFindsNothing << QString() << true;
        QTest::newRow("root folders leave it to where") << QList<int>{2, 3, 4, 5} << whereFinds << u"C:\\Tools\\rclone.exe"_s << true;
        QTest::newRow("where, first non-blank line trimmed") << QList<int>{} << whereFinds << u"C:\\Tools\\rclone.exe"_s << true;
        QTest::newRow("where finds nothing") << QList<int>{} << whereFindsNothing << QString() << true;
        // where succeeds but prints only blank lines: nothing is found, although where ran.
        QTest::newRow("where answers only blanks") << QList<int>{} << QByteArray("printf '\\r\\n \\n'") << QString() << true;
    }

    void windowsRcloneSearch()
    {
        QFETCH(QList<int>, present);
        QFETCH(QByteArray, whereScript);
        QFETCH(QString, expected);
        QFETCH(bool, whereRuns);
        FakeMachine machine(FakeMachine::Kind::Windows);
        // The indexes match the data rows. Entries 0 and 1 are the only candidates the platform
        // reports. Entries 2 to 5 are root-of-drive places, planted to show they are ignored.
        const QStringList relative{u"app/Resources/rclone.exe"_s, u"app/bin/rclone.exe"_s, u"opt/homebrew/bin/rclone.exe"_s,
                                   u"usr/local/bin/rclone.exe"_s, u"usr/bin/rclone.exe"_s, u"bin/rclone.exe"_s};
        for (int index : present)
            machine.installRclone(relative.at(index));
        // The fake where appends its arguments to where-ran before its scripted output, so the
        // test can tell whether where ran and what it was asked for.
        machine.installScript(u"where"_s, "echo \"$@\" >> '" + machine.path(u"where-ran"_s).toUtf8() + "'\n" + whereScript);
        machine.installFileSystemDriver();
        DesktopMountService service(machine.platform());

        // An expected value that parses as a number names a candidate by index, so "1" becomes the
        // cleaned path of app/bin/rclone.exe. Anything else, the empty string for nothing found
        // included, is the path itself.
        bool isIndex = false;
        const int index = expected.toInt(&isIndex);
        const QString wanted = isIndex ? QDir::cleanPath(machine.path(relative.at(index))) : expected;
        const QList<MountBlocker> blockers = runToEnd(service.blockers());
        // rcloneMissing is expected exactly when no rclone should be found.
        QCOMPARE(blockers.contains(MountBlocker::rcloneMissing), wanted.isEmpty());
        const QStringList candidates = machine.platform()->rcloneCandidates();
        // The candidate list always has the same two entries, whatever is installed.
        QCOMPARE(candidates.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(QDir::cleanPath(candidates.at(i)), QDir::cleanPath(machine.path(relative.at(i))));
        // This check comes before the lookUpRclone call below, which runs where again; so
        // where-ran here shows only what blockers() did.
        QCOMPARE(QFileInfo::exists(machine.path(u"where-ran"_s)), whereRuns);
        if (whereRuns) {
            QFile ran(machine.path(u"where-ran"_s));
            QVERIFY(ran.open(QIODevice::ReadOnly));
            // where is asked only for the bare file name, not for a path.
            QCOMPARE(ran.readAll().trimmed(), QByteArray("rclone.exe"));
            const std::optional<QString> found = runToEnd(machine.platform()->lookUpRclone());
            QCOMPARE(found.value_or(QString()), wanted);
        }
        // A mount never runs a planted rclone.exe either: with nothing else found it stops at the blocker.
        if (wanted.isEmpty()) {
            // With no usable rclone, the mount fails on the blocker and starts no process, not
            // even a planted rclone.exe at a root folder.
            QCOMPARE(failureOf(service.mountSite(credentialsFor(u"shop.example"_s))),
                     u"Bad state: Non si puo` montare: MountBlocker.rcloneMissing"_s);
            QVERIFY(machine.calls().isEmpty());
        }
    }

    void linuxRcloneSearch()
    {
        FakeMachine machine(FakeMachine::Kind::Linux);
        QDir().mkpath(machine.path(u"second"_s));
        MountHost host = machine.host();
        // Two PATH folders, searched in order; with neither holding rclone, the lookup gives
        // nothing.
        host.environment.insert(u"PATH"_s, machine.binFolder() + u':' + machine.path(u"second"_s));
        QVERIFY(!runToEnd(MountPlatform::forLinux(host)->lookUpRclone()));

        // Only an executable counts, the first on PATH wins, and nothing is cached.
        machine.makeFile(u"pathbin/rclone"_s, "not executable");
        machine.installRclone(u"second/rclone"_s);
        QCOMPARE(runToEnd(MountPlatform::forLinux(host)->lookUpRclone()).value_or(QString()), machine.path(u"second/rclone"_s));
        QFile::remove(machine.path(u"pathbin/rclone"_s));
        // Once an executable takes its place, the first folder wins on a freshly made platform.
        machine.installRclone(u"pathbin/rclone"_s);
        QCOMPARE(runToEnd(MountPlatform::forLinux(host)->lookUpRclone()).value_or(QString()), machine.path(u"pathbin/rclone"_s));
        // Linux has no fixed candidate paths; it searches only PATH.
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
        // Rows 1 and 2 both ask host() to leave out the profile variable; row 2 then puts it back
        // empty, so an empty value must be treated like a missing one.
        MountHost host = machine.host(profile != 0);
        if (profile == 2)
            host.environment.insert(kind == FakeMachine::Kind::Windows ? u"USERPROFILE"_s : u"HOME"_s, QString());
        auto platform = kind == FakeMachine::Kind::Windows ? MountPlatform::forWindows(host) : MountPlatform::forLinux(host);
        // Without a usable profile the umbrella falls back to the temporary folder; for example,
        // HOME set but empty on Linux gives temp() followed by the umbrella name.
        const QString expected = (underProfile ? machine.profile() : machine.temp()) + u"/Vantry Zuno"_s;
        // The folder must not exist yet, so the next checks show that umbrellaFolder() creates it.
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
        // Depends on initTestCase having pointed HOME and USERPROFILE at _home.
        QCOMPARE(folder, _home.path() + u"/Vantry Zuno"_s);
        QVERIFY(QFileInfo(folder).isDir());
    }

    void mountTable()
    {
        // Lines in the mount table format: fields are separated by spaces, and a space, tab or
        // backslash inside a field is written as the octal escape \040, \011 or \134; the second
        // field is the mount point.
        const QByteArray table = "proc /proc proc rw 0 0\n"
                                 "Vantry\\040Zuno\\040\xe2\x80\x94\\040a.example /home/u/Vantry\\040Zuno/a.example fuse.rclone rw 0 0\n"
                                 "x /tmp/tab\\011and\\134back fuse rw 0 0\n"
                                 "x /tmp/trailing\\04 fuse rw 0 0\n";
        // Every line's mount point is returned, whatever its filesystem type; an escape cut short,
        // like \04 before the space, stays as written instead of being decoded.
        QCOMPARE(LinuxMountPlatform::mountPoints(table),
                 (QStringList{u"/proc"_s, u"/home/u/Vantry Zuno/a.example"_s, u"/tmp/tab\tand\\back"_s, u"/tmp/trailing\\04"_s}));

        FakeMachine machine(FakeMachine::Kind::Linux);
        // The fake machine serves this table as its mounts file, which the Linux platform reads
        // for isMounted.
        machine.makeFile(u"mounts"_s, table);
        const auto platform = machine.platform();
        QVERIFY(platform->isMounted(u"/home/u/Vantry Zuno/a.example"_s));
        // A trailing slash still matches, but a parent folder or a prefix of the mount point does
        // not: the comparison is on whole paths, not on string prefixes.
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
        // Each user comes with how it appears in the message: control characters, NUL and DEL
        // included, are shown as ?, so the message stays one printable line. The list covers empty
        // and dot names, separators of either kind, colons, reserved device names in any case or
        // with an extension, and a trailing dot or space.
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
        // Every name is refused on both platforms, Windows device names and colon forms included.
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
        // The refusal happens before any step has effect. Nothing is made in the profile or the
        // temporary folder, no process is called, no secure value is stored and no mount is
        // recorded.
        QCOMPARE(failureOf(service.mountSite(credentialsFor(user))),
                 u"Bad state: Nome utente WebDAV non utilizzabile come nome di cartella: "_s + shown);
        QVERIFY(entriesOf(machine.profile()).isEmpty());
        QVERIFY(entriesOf(machine.temp()).isEmpty());
        QVERIFY(machine.calls().isEmpty());
        QVERIFY(TestSupport::secureValues().isEmpty());
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    // A usable name passes; with both components missing the mount then fails on the blockers,
    // after the umbrella has been made; the mount point goes again and an earlier log stays.
    void acceptedUsersStopAtBlockers_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<QString>("user");
        for (const auto kind : {FakeMachine::Kind::Windows, FakeMachine::Kind::Linux}) {
            const char *name = kind == FakeMachine::Kind::Windows ? "windows" : "linux";
            // Spaces, non-ASCII letters and a name that only begins like a device name (console,
            // not CON) are all accepted.
            for (const QString &user : {u"shop.example.com"_s, u"\u00fcn\u00efcode.example"_s, u"my site"_s, u"console.example"_s})
                QTest::addRow("%s: %s", name, qPrintable(user)) << kind << user;
        }
    }

    void acceptedUsersStopAtBlockers()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(QString, user);
        FakeMachine machine(kind);
        DesktopMountService service(machine.platform());
        // The log path is known before any mount, so a log from an earlier attempt can be planted
        // and shown to survive a failed one.
        const QString log = service.logFileFor(user);
        QVERIFY(MountTest::writeFile(log, "an earlier attempt"));
        const QString mountPoint = machine.profile() + u"/Vantry Zuno/"_s + user;
        if (kind == FakeMachine::Kind::Windows)
            QDir().mkpath(mountPoint); // a leftover, empty: removed, since rclone must create it
        // Neither rclone nor the driver is installed, so the failure lists both blockers in their
        // fixed order.
        QCOMPARE(failureOf(service.mountSite(credentialsFor(user))),
                 u"Bad state: Non si puo` montare: MountBlocker.rcloneMissing, MountBlocker.fuseMissing"_s);
        // The umbrella is made before the blockers stop the mount, but the site's own mount point
        // is not left behind.
        QVERIFY(QFileInfo(machine.profile() + u"/Vantry Zuno"_s).isDir());
        QVERIFY(!QFileInfo::exists(mountPoint));
        QCOMPARE(MountTest::readFile(log), QByteArray("an earlier attempt"));
        QVERIFY(!service.isMountedPage(u"42"_s));
        QVERIFY(!service.localPathFor(u"42"_s));
    }

    // A folder that holds files of its own is never mounted over: the message names it and says
    // what to do, and the files stay.
    void leftoverMountPointWithFiles_data() { addKinds(); }

    void leftoverMountPointWithFiles()
    {
        QFETCH(FakeMachine::Kind, kind);
        FakeMachine machine(kind);
        machine.installRclone(kind == FakeMachine::Kind::Windows ? u"app/bin/rclone.exe"_s : u"pathbin/rclone"_s);
        machine.installFileSystemDriver();
        // A file inside the would-be mount point makes it a folder that is not empty.
        machine.makeFile(u"profile/Vantry Zuno/full.example/kept.txt"_s, "mine");
        DesktopMountService service(machine.platform());
        const QString folder = machine.profile() + u"/Vantry Zuno/full.example"_s;
        QCOMPARE(failureOf(service.mountSite(credentialsFor(u"full.example"_s))),
                 u"Bad state: La cartella "_s + folder
                     + u" contiene gia` dei file, quindi il disco non si puo` montare li`: sposta altrove quei file "
                       "(o cancellali) e riprova."_s);
        QCOMPARE(MountTest::readFile(folder + u"/kept.txt"_s), QByteArray("mine"));
        // The refusal comes before rclone is started, and the user's file is left in place.
        QVERIFY(machine.calls().isEmpty());
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    // The token travels with every request of the mount: only https, or plain http to this
    // machine, and nothing is made, started or recorded before the address is known to be one.
    void insecureAddresses_data()
    {
        QTest::addColumn<FakeMachine::Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown"); // "" for an address that passes
        // Each address comes with how the message shows it. Query strings and user info are
        // dropped, so a token or password never appears in the message. A host that only begins
        // like a loopback address, and a private network address, are not this machine. Scheme
        // case does not matter: HTTPS passes like https.
        const QList<std::pair<QString, QString>> urls{
            {u"http://dav.example.com/"_s, u"http://dav.example.com/"_s},
            {u"http://dav.example.com:80/dav/?token=secret"_s, u"http://dav.example.com:80/dav/"_s},
            {u"http://user:pw@dav.example.com/"_s, u"http://dav.example.com/"_s},
            {u"http://127.0.0.1.example.com/"_s, u"http://127.0.0.1.example.com/"_s},
            {u"http://10.0.0.2/"_s, u"http://10.0.0.2/"_s},
            {u"ftp://127.0.0.1/"_s, u"ftp://127.0.0.1/"_s},
            {u"webdav://dav.example.com/"_s, u"webdav://dav.example.com/"_s},
            {u"file:///srv/dav"_s, u"file:///srv/dav"_s},
            {u"dav.example.com"_s, u"dav.example.com"_s},
            {QString(), QString()},
            {u"https://dav.example.com/"_s, QString()},
            {u"HTTPS://dav.example.com/"_s, QString()},
            {u"http://localhost:8080/dav/"_s, QString()},
            {u"http://127.0.0.1:9/"_s, QString()},
            {u"http://[::1]:9/"_s, QString()},
        };
        for (const auto kind : {FakeMachine::Kind::Windows, FakeMachine::Kind::Linux}) {
            const char *name = kind == FakeMachine::Kind::Windows ? "windows" : "linux";
            for (const auto &[url, shown] : urls) {
                const bool refused = !shown.isEmpty() || url.isEmpty();
                QTest::addRow("%s: %s", name, qPrintable(url.isEmpty() ? u"(empty)"_s : url))
                    << kind << url << (refused ? u"refused:"_s + shown : QString());
            }
        }
    }

    void insecureAddresses()
    {
        QFETCH(FakeMachine::Kind, kind);
        QFETCH(QString, url);
        QFETCH(QString, shown);
        FakeMachine machine(kind);
        DesktopMountService service(machine.platform());
        const DriveCredentials credentials{u"42"_s, url, u"shop.example"_s, u"plain-token-123"_s};
        const QString failure = failureOf(service.mountSite(credentials));
        // An accepted address lets the mount go on, and it then stops at the missing components,
        // since none are installed.
        if (shown.isEmpty()) {
            // A safe address goes on, here to the missing components.
            QCOMPARE(failure, u"Bad state: Non si puo` montare: MountBlocker.rcloneMissing, MountBlocker.fuseMissing"_s);
            return;
        }
        QCOMPARE(failure, u"Bad state: Il disco si monta solo da un indirizzo https (http solo verso questo computer), "
                          "perche` il token viaggia con ogni richiesta: "_s
                              + shown.mid(8));
        // As with a refused user, nothing is made, started, stored or recorded.
        QVERIFY(entriesOf(machine.profile()).isEmpty());
        QVERIFY(entriesOf(machine.temp()).isEmpty());
        QVERIFY(machine.calls().isEmpty());
        QVERIFY(TestSupport::secureValues().isEmpty());
        QVERIFY(!service.isMountedPage(u"42"_s));
    }

    // rclone's log is the user's own: on Linux in a folder only the user can enter, so nothing
    // another user planted under the old name in the shared temporary folder is used or touched.
    void linuxLogFolder_data()
    {
        QTest::addColumn<QString>("planted"); // what lies at the old place
        QTest::addColumn<bool>("stateHome");  // XDG_STATE_HOME set
        QTest::addColumn<bool>("home");       // HOME set
        QTest::newRow("nothing") << QString() << false << true;
        QTest::newRow("a folder") << u"folder"_s << false << true;
        QTest::newRow("a link to a file of someone else") << u"link"_s << false << true;
        QTest::newRow("XDG_STATE_HOME") << QString() << true << true;
        // Neither: the account's home, never a name in the shared temporary folder that another
        // user could have made first.
        QTest::newRow("no HOME: a folder at the shared place") << u"shared folder"_s << false << false;
        QTest::newRow("no HOME: a link at the shared place") << u"shared link"_s << false << false;
    }

    void linuxLogFolder()
    {
        QFETCH(QString, planted);
        QFETCH(bool, stateHome);
        QFETCH(bool, home);
        FakeMachine machine(FakeMachine::Kind::Linux);
        if (stateHome)
            machine.setVariable(u"XDG_STATE_HOME"_s, machine.path(u"state"_s));
        // The log's old place in the shared temporary folder, where a planted folder or link must
        // be neither used nor touched.
        const QString old = machine.temp() + u"/vantry-zuno-shop.example.log"_s;
        // The shared per-user folder name, built from the effective user id, which the rows
        // without HOME plant in advance.
        const QString shared = machine.temp() + u"/vantry-zuno-"_s + QString::number(::geteuid());
        // A file that must keep its text, showing that a planted link is never followed for
        // writing.
        const QString victim = machine.path(u"victim.txt"_s);
        QVERIFY(MountTest::writeFile(victim, "not rclone's"));
        QVERIFY(QDir().mkpath(machine.path(u"elsewhere"_s)));
        if (planted == u"folder")
            QVERIFY(QDir().mkpath(old));
        else if (planted == u"link")
            QVERIFY(QFile::link(victim, old));
        else if (planted == u"shared folder")
            QVERIFY(QDir().mkpath(shared + u"/logs"_s));
        else if (planted == u"shared link")
            QVERIFY(QFile::link(machine.path(u"elsewhere"_s), shared));
        // The argument asks for a platform without HOME when the row has none.
        DesktopMountService service(machine.platform(!home));
        const QString log = service.logFileFor(u"shop.example"_s);
        // The base is XDG_STATE_HOME when set, otherwise .local/state under HOME, otherwise
        // .local/state under the account's home folder, which the fake machine keeps in its
        // account folder.
        const QString base = stateHome ? machine.path(u"state"_s)
                             : home    ? machine.profile() + u"/.local/state"_s
                                       : machine.path(u"account/.local/state"_s);
        QCOMPARE(log, base + u"/vantry-zuno/logs/vantry-zuno-shop.example.log"_s);
        // Qt's permission flags use one hex digit per class (owner, user, group, other), so
        // masking with 0x7777 keeps them all. The comparison then demands read, write and execute
        // for owner and user, and nothing for group or others, on both made folders.
        for (const QString &folder : {QString(base + u"/vantry-zuno"_s), QString(base + u"/vantry-zuno/logs"_s)})
            QCOMPARE(QFileInfo(folder).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
        // Whatever was planted stays as it was, and nothing was written through a planted link or
        // into a planted folder.
        QCOMPARE(MountTest::readFile(victim), QByteArray("not rclone's"));
        QCOMPARE(QFileInfo(old).isDir(), planted == u"folder");
        QCOMPARE(QFileInfo(old).isSymLink(), planted == u"link");
        QVERIFY(QDir(machine.path(u"elsewhere"_s)).isEmpty());
        if (planted == u"shared folder")
            QVERIFY(QDir(shared + u"/logs"_s).isEmpty());

        // A folder in its place that is a link (to anywhere) is not the user's private folder.
        FakeMachine other(FakeMachine::Kind::Linux);
        QVERIFY(QDir().mkpath(other.profile() + u"/.local/state"_s));
        QVERIFY(QDir().mkpath(other.path(u"elsewhere"_s)));
        QVERIFY(QFile::link(other.path(u"elsewhere"_s), other.profile() + u"/.local/state/vantry-zuno"_s));
        DesktopMountService refusing(other.platform());
        // With rclone and the driver both present, no blocker can stop the mount, so the failure
        // can come only from the linked state folder.
        other.installRclone(u"pathbin/rclone"_s);
        other.installFileSystemDriver();
        const QString failure = failureOf(refusing.mountSite(credentialsFor(u"shop.example"_s)));
        QVERIFY2(failure.startsWith(u"Bad state: La cartella "_s + other.profile() + u"/.local/state/vantry-zuno non e` "_s),
                 qPrintable(failure));
        // The refusal comes before rclone runs and before the site's mount point is made.
        QVERIFY(other.calls().isEmpty());
        QVERIFY(!QFileInfo::exists(other.profile() + u"/Vantry Zuno/shop.example"_s));
    }

    // On Windows the log lies in the user's own temporary folder (inside the profile).
    void windowsLogFolder()
    {
        FakeMachine machine(FakeMachine::Kind::Windows);
        DesktopMountService service(machine.platform());
        // The site name goes into the file name as it stands, spaces included.
        QCOMPARE(service.logFileFor(u"shop.example"_s), machine.temp() + u"/vantry-zuno-shop.example.log"_s);
        QCOMPARE(service.logFileFor(u"my site"_s), machine.temp() + u"/vantry-zuno-my site.log"_s);
    }

    // The remote, and so rclone's cache folders, are named after the site alone; a page id that is
    // not safe in a configuration file or a folder name becomes a digest.
    void remoteName_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<QString>("remote");
        // An id made only of letters, digits, dash and underscore is kept after "zuno-". Any other
        // id becomes "zuno-id-" followed by the first 32 hex characters of its SHA-256, computed
        // here apart from the service.
        QTest::newRow("digits") << u"42"_s << u"zuno-42"_s;
        QTest::newRow("letters, dash, underscore") << u"Shop_7-b"_s << u"zuno-Shop_7-b"_s;
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("a]b\n[c"), QCryptographicHash::Sha256).toHex().left(32));
        QTest::newRow("brackets and a line break") << u"a]b\n[c"_s << u"zuno-id-"_s + digest;
        const QString dots = QString::fromLatin1(QCryptographicHash::hash(QByteArray("../x"), QCryptographicHash::Sha256).toHex().left(32));
        QTest::newRow("a path") << u"../x"_s << u"zuno-id-"_s + dots;
    }

    void remoteName()
    {
        QFETCH(QString, pageId);
        QFETCH(QString, remote);
        QCOMPARE(DesktopMountService::remoteName(pageId), remote);
        FakeMachine machine(FakeMachine::Kind::Linux);
        DesktopMountService service(machine.platform());
        // The rclone configuration file sits in the same private log folder as the log, named
        // after the remote, so an id like "../x" can never reach a path of its own.
        QCOMPARE(service.configFileFor(pageId),
                 machine.profile() + u"/.local/state/vantry-zuno/logs/rclone-"_s + remote + u".conf"_s);
    }

    // Windows names no mount point of a process: the recorded rclone is the process whose program
    // is an rclone.exe and that began when the recorded one did (a reused id is someone else's).
    void recordedRclone_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<std::optional<qint64>>("startTime");
        QTest::addColumn<qint64>("recorded");
        QTest::addColumn<bool>("is");
        // The recorded start time; each row gives the process's own start time, read or not, to
        // compare with it.
        const qint64 at = 133497000000000000;
        QTest::newRow("the recorded one") << u"C:\\Program Files\\Vantry Zuno\\rclone.exe"_s << std::optional<qint64>(at) << at << true;
        // The file name is compared without regard to case.
        QTest::newRow("the name in capitals") << u"C:\\Tools\\RCLONE.EXE"_s << std::optional<qint64>(at) << at << true;
        QTest::newRow("an rclone begun later: the id was reused")
            << u"C:\\Tools\\rclone.exe"_s << std::optional<qint64>(at + 10000000) << at << false;
        QTest::newRow("another program, the same time") << u"C:\\Windows\\notepad.exe"_s << std::optional<qint64>(at) << at << false;
        // The image's file name must be exactly rclone.exe: a longer name that ends the same way
        // does not count.
        QTest::newRow("a name that only ends like it") << u"C:\\Tools\\myrclone.exe"_s << std::optional<qint64>(at) << at << false;
        // A start time that could not be read, or a record of zero, never matches, even for an
        // rclone.exe.
        QTest::newRow("no start time read") << u"C:\\Tools\\rclone.exe"_s << std::optional<qint64>() << at << false;
        QTest::newRow("no start recorded") << u"C:\\Tools\\rclone.exe"_s << std::optional<qint64>(at) << qint64(0) << false;
    }

    void recordedRclone()
    {
        QFETCH(QString, image);
        QFETCH(std::optional<qint64>, startTime);
        QFETCH(qint64, recorded);
        QFETCH(bool, is);
        // A static check on the values alone, so no machine is needed.
        QCOMPARE(MountProcess::isRecordedRclone(image, startTime, recorded), is);
    }

    void withoutRecordNothingHappens()
    {
        FakeMachine machine(FakeMachine::Kind::Windows);
        // The fake explorer records its arguments when run, so the test can see that revealing a
        // page with no record never opens the file manager.
        machine.installScript(u"explorer"_s, "echo \"$@\" > '" + machine.path(u"explorer-ran"_s).toUtf8() + "'");
        DesktopMountService service(machine.platform());
        // With nothing recorded for page 7, every operation does nothing: the page is not mounted,
        // it has no local path, and unmounting, revealing and unmounting all complete without
        // starting anything.
        QVERIFY(!service.isMountedPage(u"7"_s));
        QVERIFY(!service.localPathFor(u"7"_s));
        runToEnd(service.unmountSite(u"7"_s));
        runToEnd(service.revealInFileManager(u"7"_s));
        runToEnd(service.unmountAll());
        QVERIFY(!QFileInfo::exists(machine.path(u"explorer-ran"_s)));
    }

private:
    // Stands in for the real home for the whole run; QTemporaryDir removes it when the test object
    // is destroyed.
    QTemporaryDir _home;
    std::unique_ptr<MountTest::Stores> _stores;
};

// Uses a QCoreApplication; no test here needs a GUI.
QTEST_GUILESS_MAIN(TestMountRules)
#include "tst_mount_rules.moc"

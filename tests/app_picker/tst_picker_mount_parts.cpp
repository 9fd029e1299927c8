// What the picker shows when a part of the mount is missing, or when rclone cannot mount. The
// mount manager reads the search path once per process, so each case runs the picker in a child
// process of its own (this executable with --child), with a search path that holds only what the
// case offers, and HOME, USERPROFILE and TMPDIR of its own.

#include "picker_test_support.h"

#include "mount_release.h"
#include "tied_process.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using PickerTest::find;

namespace {

// The fake server lists this as site 1's domain and also returns it as the WebDAV username. The
// parent expects rclone's log file name in the failure message to contain it.
const QString domain = u"bakery.vantry.site"_s;

// --- The child: taps "Mount as disk" and reports what the picker showed ---

void say(const QString &line)
{
    // Writes one report line to stdout, which is the stream the parent parses, and flushes it at
    // once so that no line stays buffered in the child.
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Exit code 2 means the preferences or the fake server could not start, and 3 means card 1 never
// appeared. 0 comes after the report lines. The parent fails on any nonzero code and prints both
// streams.
int runChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    TestSupport::TemporaryPreferences preferences;
    TestHttpServer api;
    if (!preferences.isValid() || !api.start())
        return 2;
    PickerTest::setUpApplication();
    PickerTest::startSignedIn(preferences, api);
    // Only the two calls a mount needs get real answers: the site list with one site, and drive
    // access with a local host, the domain as username and a token. Any other method gets a
    // failure answer.
    api.setHandler([](const RecordedRequest &r) {
        const QString method = PickerTest::methodOf(r);
        if (method == u"mypages")
            return ScriptedResponse::json(PickerTest::sitesAnswer({{u"1"_s, u"Bakery"_s, domain}}));
        if (method == u"webdav_access")
            return ScriptedResponse::json(QJsonDocument(QJsonObject{{u"result"_s, u"ok"_s},
                                                                    {u"host"_s, u"http://127.0.0.1:9/"_s},
                                                                    {u"username"_s, domain},
                                                                    {u"token"_s, u"DRIVE-TOKEN"_s}})
                                              .toJson(QJsonDocument::Compact));
        return ScriptedResponse::json(PickerTest::koAnswer(u"unexpected"_s));
    });

    auto app = PickerTest::showSignedInApp();
    // Polls every 25 ms for up to 20 s until card 1 is listed.
    const QDeadlineTimer listed(20000);
    while (!PickerTest::card(app.get(), u"1"_s) && !listed.hasExpired())
        QTest::qWait(25);
    tk::Card *card = PickerTest::card(app.get(), u"1"_s);
    if (!card)
        return 3;
    // The tap starts the mount. The loop waits up to 40 s for either a snack message or the
    // mounted sheet.
    QTest::mouseClick(find(card, u"zunoMountButton"_s), Qt::LeftButton);
    const QDeadlineTimer shown(40000);
    while (PickerTest::snackTexts(app.get()).isEmpty() && !find(app.get(), u"zunoMountedSheet"_s)
           && !shown.hasExpired())
        QTest::qWait(25);
    // The card is redrawn right after the message: give it a moment all the same.
    const QDeadlineTimer redrawn(5000);
    // The card is looked up afresh on each pass, because the redraw may replace it along with its
    // button.
    while (!find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s) && !redrawn.hasExpired())
        QTest::qWait(25);
    // Newlines inside a message are written as a literal \n so each snack stays on one line for
    // the parent's split. The "rclone cannot mount" row expects that form.
    for (const QString &text : PickerTest::snackTexts(app.get()))
        say(u"snack: "_s + QString(text).replace(u'\n', u"\\n"_s));
    // Tells whether the picker asked for drive access before failing. The rows expect 0 when a
    // missing program stops it first, and 1 when rclone itself fails.
    say(u"access requests: "_s + QString::number(PickerTest::requestsFor(api, u"webdav_access"_s)));
    say(u"mount button back: "_s + (find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s) ? u"yes"_s : u"no"_s));
    return 0;
}

} // namespace

class TestPickerMountParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whatThePickerShows_data()
    {
        QTest::addColumn<QStringList>("programs"); // what the search path holds ("rclone:fake": one that cannot mount)
        QTest::addColumn<QString>("snack");        // the beginning of the one red message
        QTest::addColumn<int>("accessRequests");
        // With fusermount3 but no rclone, the message says the mounting component is missing.
        QTest::newRow("no rclone") << QStringList{u"fusermount3"_s}
                                   << u"red:The mounting component is missing from this build."_s << 0;
        // With rclone alone on the search path, the expected message names WinFsp.
        QTest::newRow("no FUSE") << QStringList{u"rclone"_s} << u"red:Install WinFsp to mount your drives as disks."_s
                                 << 0;
        // An empty search path gives one message only, the rclone one, not two.
        QTest::newRow("neither: the rclone message only")
            << QStringList() << u"red:The mounting component is missing from this build."_s << 0;
        // The fake rclone gets past the token step and then fails, so access is requested once and
        // the message carries the mount manager's "Bad state" text.
        QTest::newRow("rclone cannot mount") << QStringList{u"rclone:fake"_s, u"fusermount3"_s}
                                             << u"red:Could not mount the disk\\nBad state: "_s << 1;
    }

    void whatThePickerShows()
    {
        QFETCH(QStringList, programs);
        QFETCH(QString, snack);
        QFETCH(int, accessRequests);
        // bin, home and tmp are made inside this directory. bin becomes the child's whole PATH.
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Nothing the child may have mounted outlives the case, whatever it checks.
        const auto release = qScopeGuard([&dir] { TestSupport::releaseMountsBelow(dir.path()); });
        const QString bin = dir.filePath(u"bin"_s);
        const QString home = dir.filePath(u"home"_s);
        const QString tmp = dir.filePath(u"tmp"_s);
        for (const QString &folder : {bin, home, tmp})
            QVERIFY(QDir().mkpath(folder));
        // Real programs are linked from where this process's own PATH finds them. A program that
        // is not installed skips the row instead of failing it.
        for (const QString &program : programs) {
            if (program == u"rclone:fake") {
                QFile fake(bin + u"/rclone"_s);
                QVERIFY(fake.open(QIODevice::WriteOnly));
                // For "obscure" the script reads the token from stdin and prints a fixed string.
                // Any other command gets a line on stderr and exit status 1.
                fake.write("#!/bin/sh\n"
                           "if [ \"$1\" = obscure ]; then read -r token; echo obscured-for-test; exit 0; fi\n"
                           "echo 'this rclone mounts nothing' >&2\n"
                           "exit 1\n");
                fake.close();
                QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
                continue;
            }
            const QString target = QStandardPaths::findExecutable(program);
            if (target.isEmpty())
                QSKIP(qPrintable(program + u" is not installed"_s));
            QVERIFY(QFile::link(target, bin + u'/' + program));
        }
        // Only the fake-rclone row needs /dev/fuse, so that the mount reaches rclone instead of
        // stopping at a missing-FUSE message.
        if (programs.contains(u"rclone:fake"_s) && !QFile::exists(u"/dev/fuse"_s))
            QSKIP("needs /dev/fuse, so that no blocker stops the mount first");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, bin);
        for (const char *name : {"HOME", "USERPROFILE"})
            env.insert(QString::fromLatin1(name), home);
        env.insert(u"TMPDIR"_s, tmp);
        env.remove(u"XDG_STATE_HOME"_s); // rclone's logs and cache follow HOME
        QProcess child;
        // Ties the child's lifetime to this test process.
        TestSupport::tieToThisProcess(child);
        child.setProcessEnvironment(env);
        // Starts this same executable. main sends the --child argument to runChild.
        child.start(QCoreApplication::applicationFilePath(), {u"--child"_s});
        QVERIFY(child.waitForStarted(10000));
        // 90 s covers the child's own waits of 20 s + 40 s + 5 s = 65 s, with time to spare for
        // startup.
        QVERIFY(child.waitForFinished(90000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out + err));

        // Only "snack: " lines are counted, and exactly one is required.
        const QStringList snacks = out.split(u'\n').filter(QRegularExpression(u"^snack: "_s));
        QVERIFY2(snacks.size() == 1, qPrintable(out));
        // Only the start is compared, because the message can continue with rclone's own details.
        QVERIFY2(snacks.first().startsWith(u"snack: "_s + snack), qPrintable(snacks.first()));
        if (programs.contains(u"rclone:fake"_s)) {
            // The mount manager's own text, which names rclone's log file.
            QVERIFY2(snacks.first().contains(u"vantry-zuno-"_s + domain + u".log"_s), qPrintable(snacks.first()));
        }
        // Each row's expected access request count must appear in the child's output.
        QVERIFY2(out.contains(u"access requests: "_s + QString::number(accessRequests)), qPrintable(out));
        QVERIFY2(out.contains(u"mount button back: yes"_s), qPrintable(out));
        // The token the fake server hands out must appear in neither stdout nor stderr.
        QVERIFY(!err.contains(u"DRIVE-TOKEN"_s) && !out.contains(u"DRIVE-TOKEN"_s));
    }
};

int main(int argc, char **argv)
{
    // The child gets argc 1, so neither QApplication nor anything else sees --child.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(1, argv);
    QCoreApplication application(argc, argv);
    TestPickerMountParts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picker_mount_parts.moc"

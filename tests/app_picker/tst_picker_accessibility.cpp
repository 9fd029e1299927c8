// The site picker as a screen reader uses it, through Qt's accessibility interface only: every
// control named, the header's sign-out, the site cards, "Mount as disk" and each button of the
// mounted-site sheet pressed as a tap would (a real rclone mount of a local WebDAV server), and Tab
// going from the header's sign-out to the cards in the order they are shown. HOME and TMPDIR are
// private to this test.

#include "accessibility_probe.h"
#include "dav_servers.h"
#include "mount_guard.h"
#include "picker_test_support.h"

#include "services/desktop_mount_service.h"

#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using PickerTest::find;

namespace {

const QString domain = u"bakery.vantry.site"_s;
const QString drivePassword = u"drive-secret-1"_s;

} // namespace

class TestPickerAccessibility : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _home;
    // Declared after the folder: what a failed test left mounted below it is released before it goes.
    TestSupport::MountGuard _mounts{_home.path()};
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    std::unique_ptr<DavServer> _drive;

    std::unique_ptr<VantryApp> showPicker()
    {
        auto app = PickerTest::showSignedInApp();
        [&] { QTRY_COMPARE(PickerTest::cards(app.get()).size(), 2); }();
        return app;
    }

    static bool canMount()
    {
        return QFile::exists(u"/dev/fuse"_s) && !QStandardPaths::findExecutable(u"rclone"_s).isEmpty()
               && !QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty();
    }

    QString umbrella() const { return _home.filePath(u"Vantry Zuno"_s); }
    // What the stand-in file manager opener was asked to open.
    QString openedFile() const { return _home.filePath(u"opened.txt"_s); }

    // "" when what must follow holds: an outcome of TestSupport::outcome, or "red" (a red snack
    // bar, whatever its text: the mount flow's first refusal depends on what the machine has),
    // "signedOut", "nodialog" (no sign-out question), "mounted" / "unmounted" (the site's mount, as
    // the mount manager and the kernel's table have it), "card:name" (the site's card shows that
    // control), "opened:path" (the desktop's opener was asked for it), "shown:name" (a widget of
    // that name on screen). "%mount" stands for the site's mount point.
    QString holds(VantryApp *app, QString expected) const
    {
        const QString mountPoint = umbrella() + u'/' + domain;
        expected.replace(u"%mount"_s, mountPoint);
        const QString arg = expected.section(u':', 1);
        const QStringList mounts = TestSupport::fuseMountsBelow(umbrella());
        const QStringList routes = PickerTest::routeNames(*app);
        const QStringList snacks = PickerTest::snackTexts(app);
        if (expected == u"signedOut")
            return routes == QStringList{u"welcomePage"_s} ? QString() : routes.join(u',');
        if (expected == u"nodialog")
            return !PickerTest::openDialog(app, u"zunoLogoutDialog"_s) && PickerTest::picker(app) ? QString() : u"dialog"_s;
        if (expected == u"red")
            return snacks.value(0).startsWith(u"red:"_s) ? QString() : snacks.join(u'|');
        if (expected == u"mounted" || expected == u"unmounted") {
            const bool mounted = DesktopMountService::instance().isMountedPage(u"1"_s);
            const bool holds = expected == u"mounted" ? mounted && mounts == QStringList{mountPoint}
                                                      : !mounted && mounts.isEmpty();
            return holds ? QString() : u"mounted %1, listed: %2"_s.arg(mounted).arg(mounts.join(u','));
        }
        if (expected.startsWith(u"card:"))
            return find(PickerTest::card(app, u"1"_s), arg) ? QString() : u"card without "_s + arg;
        if (expected.startsWith(u"opened:")) {
            QFile file(openedFile());
            const QString opened = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                                                  : QString();
            return opened == arg ? QString() : u"opened "_s + opened;
        }
        if (expected.startsWith(u"shown:"))
            return find(app, arg) ? QString() : u"not shown"_s;
        return TestSupport::outcome(app, expected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // Mount points, rclone's logs and every temporary file stay inside this test's own folder;
        // the desktop's opener is a stand-in that notes what it was asked to open.
        for (const char *name : {"HOME", "USERPROFILE"})
            qputenv(name, _home.path().toUtf8());
        QDir().mkpath(_home.filePath(u"tmp"_s));
        qputenv("TMPDIR", _home.filePath(u"tmp"_s).toUtf8());
        qunsetenv("XDG_STATE_HOME");
        const QString bin = _home.filePath(u"bin"_s);
        QDir().mkpath(bin);
        QFile opener(bin + u"/xdg-open"_s);
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + openedFile().toUtf8() + "'\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());

        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        _drive = std::make_unique<DavServer>(DavServer::Kind::Rclone);
        QFile index(_drive->dataDir() + u"/index.html"_s);
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("<h1>Bakery</h1>\n");
        index.close();
        QString error;
        QVERIFY2(_drive->start(domain, drivePassword, &error), qPrintable(error));
        PickerTest::setUpApplication();
    }

    void init()
    {
        PickerTest::startSignedIn(_preferences, _api);
        QFile::remove(openedFile());
        _api.setHandler([this](const RecordedRequest &r) {
            const QString method = PickerTest::methodOf(r);
            if (method == u"mypages")
                return ScriptedResponse::json(PickerTest::sitesAnswer(
                    {{u"1"_s, u"Bakery"_s, domain}, {u"2"_s, u"Florist"_s, std::nullopt}}));
            if (method == u"webdav_access" && PickerTest::formValue(r, u"pageId"_s) == u"1") {
                const QJsonObject access{
                    {u"host"_s, _drive->baseUrl()}, {u"username"_s, domain}, {u"token"_s, drivePassword}};
                const QJsonObject answer{{u"result"_s, u"ok"_s}, {u"feedback"_s, access}};
                return ScriptedResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
            }
            return ScriptedResponse::json(PickerTest::koAnswer(u"needs_domain"_s));
        });
    }

    void cleanup()
    {
        // Also when a check failed: the next row starts with nothing mounted.
        const auto release = qScopeGuard([this] { TestSupport::releaseMountsBelow(_home.path()); });
        TestSupport::runToEnd(DesktopMountService::instance().unmountAll());
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::fuseMountsBelow(umbrella()).isEmpty(), 15000);
    }

    void cleanupTestCase()
    {
        TestSupport::releaseMountsBelow(_home.path());
        if (_drive)
            _drive->stop();
    }

    void controls_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("follows");
        const QString mount = u"Mount as disk"_s;
        QTest::newRow("Logout asks first") << QStringList{u"Logout"_s} << QStringList{u"dialog:zunoLogoutDialog"_s};
        QTest::newRow("Cancel keeps the session") << QStringList{u"Logout"_s, u"Cancel"_s} << QStringList{u"nodialog"_s};
        QTest::newRow("the dialog's Logout signs out") << QStringList{u"Logout"_s, u"Logout"_s} << QStringList{u"signedOut"_s};
        QTest::newRow("a card starts the mount flow, as a tap does") << QStringList{u"Florist, No domain connected yet"_s} << QStringList{u"red"_s};
        QTest::newRow("Mount as disk mounts the site and opens its sheet")
            << QStringList{mount} << QStringList{u"mounted"_s, u"card:zunoMountedButton"_s, u"dialog:zunoMountedSheet"_s};
        QTest::newRow("the sheet's Copy prompt for AI Agent copies the prompt")
            << QStringList{mount, u"Copy prompt for AI Agent"_s}
            << QStringList{u"snack:Prompt for AI Agent copied"_s, u"clipboard-has:%mount"_s};
        QTest::newRow("the sheet's Copy path copies the mount point")
            << QStringList{mount, u"Copy path for your agent"_s} << QStringList{u"snack:Local path copied"_s, u"clipboard:%mount"_s};
        QTest::newRow("the sheet's Open folder opens the mount point")
            << QStringList{mount, u"Open folder"_s} << QStringList{u"opened:%mount"_s, u"mounted"_s};
        QTest::newRow("the sheet's Explore in app opens the dashboard")
            << QStringList{mount, u"Explore in app"_s} << QStringList{u"shown:zunoDashboardPage"_s, u"mounted"_s};
        QTest::newRow("the sheet's Unmount ends the mount")
            << QStringList{mount, u"Unmount"_s} << QStringList{u"unmounted"_s, u"card:zunoMountButton"_s};
        QTest::newRow("a mounted site's card opens its sheet")
            << QStringList{mount, u"Copy path for your agent"_s, u"Bakery, "_s + domain} << QStringList{u"dialog:zunoMountedSheet"_s};
        QTest::newRow("a mounted site's check mark opens its sheet")
            << QStringList{mount, u"Copy path for your agent"_s, u"Mounted"_s} << QStringList{u"dialog:zunoMountedSheet"_s};
    }
    void controls()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        if (steps.contains(u"Mount as disk"_s) && !canMount())
            QSKIP("needs rclone and /dev/fuse");
        auto app = showPicker();
        const QStringList unnamed = TestSupport::unnamedControls(app.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        for (const QString &s : steps) {
            // A mount takes its time before the sheet's buttons are there.
            const QString failure = TestSupport::stepWhenShown(app.get(), s, 30000);
            QVERIFY2(failure.isEmpty(), qPrintable(s + u": "_s + failure));
        }
        for (const QString &f : follows)
            QTRY_VERIFY2_WITH_TIMEOUT(holds(app.get(), f).isEmpty(), qPrintable(f + u": "_s + holds(app.get(), f)), 30000);
        // Whatever is on screen now is named too (the sheet, a dialog).
        const QStringList after = TestSupport::unnamedControls(app.get());
        QVERIFY2(after.isEmpty(), qPrintable(after.join(u", ")));
    }

    // The header's sign-out comes before the cards, each card before its own button (a disabled
    // one is passed over), and Tab goes around.
    void keyboard()
    {
        auto app = showPicker();
        find(app.get(), u"zunoPickerLogout"_s)->setFocus(Qt::OtherFocusReason);
        const QStringList forward{u"zunoSiteCard"_s, u"zunoMountButton"_s, u"zunoSiteCard"_s, u"zunoPickerLogout"_s};
        QCOMPARE(TestSupport::tabOrder(4), forward);
        QCOMPARE(TestSupport::tabOrder(1, true), QStringList{u"zunoSiteCard"_s});
        QCOMPARE(QApplication::focusWidget(), PickerTest::cards(app.get()).value(1));
        // Enter on a focused card does what its press does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(PickerTest::snackTexts(app.get()).value(0).startsWith(u"red:"_s), 15000);
    }
};

QTEST_MAIN(TestPickerAccessibility)
#include "tst_picker_accessibility.moc"

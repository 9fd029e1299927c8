// The site picker's mount flow and in-app connection against a scripted backend and a real WebDAV
// server (rclone serve): the blockers, the backend's refusals, the new-token dialog, a second tap
// while a mount runs, leaving the screen during a mount, a real FUSE mount with its sheet, and the
// way out to the dashboard. HOME, USERPROFILE and TMPDIR are private to this test.

#include "picker_test_support.h"

#include "dav_servers.h"

#include "services/desktop_mount_service.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/progress.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using PickerTest::find;

namespace {

const QString domain = u"bakery.example.test"_s;
const QString firstToken = u"DRIVE-TOKEN-FIRST"_s;

QString accessAnswer(const QString &host, const QString &user, const QString &token)
{
    QJsonObject answer{{u"result"_s, u"ok"_s}, {u"host"_s, host}, {u"username"_s, user}};
    if (!token.isEmpty())
        answer.insert(u"token"_s, token);
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// The FUSE mounts below folder, as the kernel lists them.
QStringList mountsBelow(const QString &folder)
{
    QFile file(u"/proc/self/mounts"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The kernel writes a blank in a path as \040.
        const QString point = fields.size() > 1 ? QString::fromUtf8(fields[1]).replace(u"\\040"_s, u" "_s) : QString();
        if (point.startsWith(folder))
            found << point;
    }
    return found;
}

} // namespace

class TestPickerMount : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    QTemporaryDir _home;
    DavServer _dav{DavServer::Kind::Rclone};
    QString _path;

    // The access answer for "webdav_access"; rotate: whether "rotate" = "1" was sent.
    std::function<ScriptedResponse(const QString &pageId, bool rotate)> _access;

    void script()
    {
        _api.setHandler([this](const RecordedRequest &r) {
            const QString method = PickerTest::methodOf(r);
            if (method == u"mypages")
                return ScriptedResponse::json(PickerTest::sitesAnswer(
                    {{u"1"_s, u"Bakery"_s, domain}, {u"2"_s, u"New shop"_s, std::nullopt}}));
            if (method == u"webdav_access" && _access)
                return _access(PickerTest::formValue(r, u"pageId"_s), PickerTest::formValue(r, u"rotate"_s) == u"1");
            return ScriptedResponse::json(PickerTest::koAnswer(u"unexpected"_s));
        });
    }

    ScriptedResponse davAccess(const QString &token) const
    {
        return ScriptedResponse::json(accessAnswer(_dav.baseUrl(), domain, token).toUtf8());
    }

    std::unique_ptr<VantryApp> appOnTheList()
    {
        auto app = PickerTest::showSignedInApp();
        [&] { QTRY_VERIFY(PickerTest::card(app.get(), u"1"_s)); }();
        return app;
    }

    static bool canMount() { return QFile::exists(u"/dev/fuse"_s) && !QStandardPaths::findExecutable(u"rclone"_s).isEmpty(); }

    QString umbrella() const { return _home.filePath(u"Vantry Zuno"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // Mount points, rclone's logs and every temporary file stay inside this test's own folder.
        for (const char *name : {"HOME", "USERPROFILE"})
            qputenv(name, _home.path().toUtf8());
        QDir().mkpath(_home.filePath(u"tmp"_s));
        qputenv("TMPDIR", _home.filePath(u"tmp"_s).toUtf8());
        _path = qEnvironmentVariable("PATH");
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        QFile index(_dav.dataDir() + u"/index.html"_s);
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("<h1>Bakery</h1>\n");
        index.close();
        QString error;
        QVERIFY2(_dav.start(domain, firstToken, &error), qPrintable(error));
        PickerTest::setUpApplication();
    }

    void init()
    {
        PickerTest::startSignedIn(_preferences, _api);
        _access = nullptr;
        script();
    }

    void cleanup()
    {
        qputenv("PATH", _path.toUtf8());
        TestSupport::runToEnd(DesktopMountService::instance().unmountAll());
        QTRY_VERIFY_WITH_TIMEOUT(mountsBelow(umbrella()).isEmpty(), 15000);
    }

    void cleanupTestCase() { _dav.stop(); }

    // Without rclone nothing reaches the backend: one red message.
    void rcloneMissing()
    {
        const QTemporaryDir emptyBin;
        qputenv("PATH", emptyBin.path().toUtf8());
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(!PickerTest::snackTexts(app.get()).isEmpty());
        QCOMPARE(PickerTest::snackTexts(app.get()),
                 QStringList{u"red:The mounting component is missing from this build."_s});
        QCOMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 0);
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
    }

    // The backend's refusals end in a red message; the card is ready again.
    void refusals_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no domain yet, tapped card")
            << u"2"_s << PickerTest::koAnswer(u"needs_domain"_s)
            << u"red:This touchpoint has no domain yet. Connect a domain first: the Cloud Drive is the site folder, "
               "and without a domain there is none."_s;
        QTest::newRow("access refused") << u"1"_s << PickerTest::koAnswer(u"Access denied"_s) << u"red:Access denied"_s;
    }

    void refusals()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse, so that no blocker stops the mount first");
        QFETCH(QString, pageId);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        _access = [answer](const QString &, bool) { return ScriptedResponse::delayed(300, answer); };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        // The card's tap does not look at the domain; its button would be disabled without one.
        PickerTest::click(PickerTest::card(app.get(), pageId));
        QTRY_VERIFY(find(PickerTest::card(app.get(), pageId), u"zunoMountProgress"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{message});
        QVERIFY(find(PickerTest::card(app.get(), pageId), u"zunoMountButton"_s));
        QVERIFY(!TestSupport::secureValues().contains(u"zuno_drive_token_"_s + pageId));
    }

    // A token the server cannot show again: the dialog; no answers no, the filled button connects
    // in the app with a new token and opens the dashboard without mounting.
    void newTokenDialog_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << u"cancel"_s;
        QTest::newRow("tap outside") << u"outside"_s;
        QTest::newRow("generate") << u"generate"_s;
    }

    void newTokenDialog()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse, so that no blocker stops the mount first");
        QFETCH(QString, answer);
        _access = [this](const QString &, bool rotate) { return davAccess(rotate ? firstToken : QString()); };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s));
        tk::Dialog *dialog = PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s);
        QCOMPARE(dialog->titleLabel()->fullText(), u"Generate a new token?"_s);
        const QString text = PickerTest::labelText(dialog, u"tkDialogText"_s);
        QVERIFY2(text.startsWith(u"A Cloud Drive token already exists for bakery.example.test"_s), qPrintable(text));
        QVERIFY(text.endsWith(u"will have to be reconfigured with the new one."_s));
        QCOMPARE(find<tk::Button>(dialog, u"zunoDialogConfirm"_s)->text(), u"Generate"_s);
        // The mount's progress mark stays while the dialog asks.
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));

        if (answer == u"cancel")
            PickerTest::click(find(dialog, u"zunoDialogCancel"_s));
        else if (answer == u"outside")
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));

        if (answer != u"generate") {
            QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
            QTest::qWait(200);
            QCOMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 1);
            QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
            return;
        }
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s});
        const RecordedRequest rotation = _api.lastRequest();
        QCOMPARE(PickerTest::formValue(rotation, u"rotate"_s), u"1"_s);
        QCOMPARE(TestSupport::secureValues().value(u"zuno_drive_token_1"_s), firstToken);
        QVERIFY(!DesktopMountService::instance().isMountedPage(u"1"_s));
        QVERIFY(mountsBelow(umbrella()).isEmpty());
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
    }

    // Opened over the dashboard, the picker closes with true once a site is connected (here through
    // the new-token road: the in-app connection, without a mount).
    void overTheDashboardClosesWithTrue()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse, so that no blocker stops the mount first");
        _access = [this](const QString &, bool rotate) { return davAccess(rotate ? firstToken : QString()); };
        auto app = PickerTest::showSignedInApp();
        auto *dashboard = new QWidget;
        dashboard->setObjectName(u"zunoDashboardPage"_s);
        app->navigator()->pushReplacement(dashboard);
        PickerTest::settle();
        // Shared: the navigator may complete the push after this test has returned.
        auto result = std::make_shared<std::optional<QVariant>>();
        QCoro::connect(app->navigator()->push(new ZunoDriveConnectPage), this,
                       [result](const QVariant &value) { *result = value; });
        QTRY_VERIFY(PickerTest::card(app.get(), u"1"_s));

        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s));
        PickerTest::click(find(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s), u"zunoDialogConfirm"_s));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, QVariant(true));
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s});
        QVERIFY(mountsBelow(umbrella()).isEmpty());
    }

    // Taps on a site whose mount runs start nothing more.
    void secondTapWhileMounting()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        _access = [](const QString &, bool) {
            return ScriptedResponse::delayed(500, PickerTest::koAnswer(u"Access denied"_s));
        };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(PickerTest::card(app.get(), u"1"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));
        PickerTest::click(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(PickerTest::card(app.get(), u"1"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"red:Access denied"_s});
        QCOMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 1);
    }

    // Leaving while the mount's access request is on its way: nothing shows afterwards.
    void leavingDuringAMount()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        _access = [](const QString &, bool) {
            return ScriptedResponse::delayed(600, PickerTest::koAnswer(u"Access denied"_s));
        };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_COMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 1);
        auto *other = new QWidget;
        other->setObjectName(u"otherScreen"_s);
        app->navigator()->pushAndRemoveUntil(other);
        QTest::qWait(1000);
        PickerTest::settle();
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
        QVERIFY(!PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s));
        QVERIFY(!app->findChildren<tk::BottomSheet *>().size());
    }

    // A real mount: the sheet opens, the copied path holds the site's files, the card turns green,
    // "Explore in app" keeps the disk, "Unmount" ends it.
    void realMountAndItsSheet()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        _access = [this](const QString &, bool) { return davAccess(firstToken); };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));
        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoSheetTitle"_s), u"Bakery"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoSheetDomain"_s), domain);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoSheetMountedText"_s), u"Mounted"_s);
        // The token came with the first access and was kept before the mount started.
        QCOMPARE(TestSupport::secureValues().value(u"zuno_drive_token_1"_s), firstToken);

        PickerTest::click(find(app.get(), u"zunoSheetCopyPath"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"Local path copied"_s});
        const QString localPath = QGuiApplication::clipboard()->text();
        QCOMPARE(std::optional(localPath), DesktopMountService::instance().localPathFor(u"1"_s));
        QVERIFY(localPath.startsWith(umbrella()));
        QCOMPARE(mountsBelow(umbrella()), QStringList{localPath});
        QFile served(localPath + u"/index.html"_s);
        QVERIFY(served.open(QIODevice::ReadOnly));
        QCOMPARE(served.readAll(), QByteArray("<h1>Bakery</h1>\n"));

        // The card now shows the mount; its tap opens the sheet again.
        tk::Card *card = PickerTest::card(app.get(), u"1"_s);
        QTRY_VERIFY(find(card, u"zunoMountedButton"_s));
        QCOMPARE(find(card, u"zunoSiteTile"_s)->property("mounted").toBool(), true);
        PickerTest::click(card);
        QTRY_VERIFY(find(app.get(), u"zunoMountedSheet"_s));
        PickerTest::click(find(app.get(), u"zunoSheetCopyPrompt"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"Prompt for AI Agent copied"_s});
        const QString prompt = QGuiApplication::clipboard()->text();
        QVERIFY2(prompt.contains(localPath), qPrintable(prompt.left(400)));
        QVERIFY(!prompt.contains(firstToken));

        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        QTRY_VERIFY(find(app.get(), u"zunoMountedSheet"_s));
        PickerTest::click(find(app.get(), u"zunoSheetUnmount"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QVERIFY(!DesktopMountService::instance().isMountedPage(u"1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(mountsBelow(umbrella()).isEmpty(), 15000);
        QCOMPARE(PickerTest::snackTexts(app.get()), QStringList{u"Prompt for AI Agent copied"_s});
    }

    void exploreInAppKeepsTheDisk()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        _access = [this](const QString &, bool) { return davAccess(firstToken); };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        PickerTest::click(find(app.get(), u"zunoSheetExplore"_s));
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s});
        QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
        QCOMPARE(mountsBelow(umbrella()).size(), 1);
    }
};

QTEST_MAIN(TestPickerMount)
#include "tst_picker_mount.moc"

// The site picker's mount flow and in-app connection. The devserver with its real drives for the
// roads it really takes (the needs-domain and new-token answers, a real FUSE mount with its sheet,
// the way out to the dashboard, a token changed elsewhere while mounted, an rclone that stops
// answering); a scripted backend for what it never sends (a refusal, answers that take their
// time). HOME, USERPROFILE and TMPDIR are private to this test.

#include "picker_test_support.h"

#include "devserver_fixture.h"
#include "mount_guard.h"

#include "services/cloud_drive_service.h"
#include "services/desktop_mount_service.h"
#include "services/mount_platform.h"
#include "services/mount_process.h"
#include "services/session_manager.h"
#include "services/webdav_service.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/progress.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;
using PickerTest::find;

namespace {

const QString domain = u"bakery.vantry.site"_s;

} // namespace

class TestPickerMount : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    QTemporaryDir _home;
    // Declared after the folder: what a failed test left mounted below it is released before it goes.
    TestSupport::MountGuard _mounts{_home.path()};
    TestSupport::DevServerFixture _server;
    // The drive tokens the app was given: kept across tests, since the backend shows each only once.
    QHash<QString, QString> _tokens;
    TestSupport::DevServerFixture::Login _login;

    // The access answer for "webdav_access" of the scripted backend.
    std::function<ScriptedResponse(const QString &pageId, bool rotate)> _access;

    void scriptTheBackend()
    {
        _api.setHandler([this](const RecordedRequest &r) {
            const QString method = PickerTest::methodOf(r);
            if (method == u"mypages")
                return ScriptedResponse::json(PickerTest::sitesAnswer(
                    {{u"1"_s, u"Bakery"_s, domain}, {u"4"_s, u"Florist"_s, u"florist.vantry.site"_s}}));
            if (method == u"webdav_access" && _access)
                return _access(PickerTest::formValue(r, u"pageId"_s), PickerTest::formValue(r, u"rotate"_s) == u"1");
            return ScriptedResponse::json(PickerTest::koAnswer(u"unexpected"_s));
        });
    }

    // Signed in at the devserver as the test's merchant, with the drive tokens of earlier tests.
    void signInAtTheDevserver()
    {
        _server.pointAppAt();
        const auto login = _server.signIn(u"merchant"_s, u"secret99"_s);
        QVERIFY(login);
        _login = *login;
        PreferencesStore::instance().remove(u"user_id"_s);
        TestSupport::runToEnd(SessionManager::saveSession(login->uid, login->loginKey));
        for (auto it = _tokens.cbegin(); it != _tokens.cend(); ++it)
            TestSupport::secureValues().insert(it.key(), it.value());
    }

    std::unique_ptr<VantryApp> appOnTheList(const QString &pageId = u"1"_s)
    {
        auto app = PickerTest::showSignedInApp();
        [&] { QTRY_VERIFY(PickerTest::card(app.get(), pageId)); }();
        return app;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Site 1 mounted from its card, its sheet closed again: the mount's folder.
    QString mountFromTheCard(VantryApp *app)
    {
        PickerTest::click(find(PickerTest::card(app, u"1"_s), u"zunoMountButton"_s));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(find(app, u"zunoMountedSheet"_s), 20000); }();
        if (auto *sheet = qobject_cast<tk::ModalOverlay *>(find(app, u"zunoMountedSheet"_s)))
            sheet->dismiss();
        PickerTest::settle();
        return DesktopMountService::instance().localPathFor(u"1"_s).value_or(QString());
    }

    // "Unmount" in the site's sheet, or "Logout" and its confirmation.
    void unmountOrSignOut(VantryApp *app, bool signOut)
    {
        if (signOut) {
            PickerTest::click(find(app, u"zunoPickerLogout"_s));
            PickerTest::click(find(PickerTest::openDialog(app, u"zunoLogoutDialog"_s), u"zunoDialogConfirm"_s));
            return;
        }
        PickerTest::click(find(PickerTest::card(app, u"1"_s), u"zunoMountedButton"_s));
        [&] { QTRY_VERIFY(find(app, u"zunoMountedSheet"_s)); }();
        PickerTest::click(find(app, u"zunoSheetUnmount"_s));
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
        qunsetenv("XDG_STATE_HOME"); // rclone's logs and cache follow HOME
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        TestSupport::SeedAccount merchant{u"merchant"_s, u"merchant@example.test"_s, u"secret99"_s, {}, {}};
        merchant.sites.append({u"1"_s, u"Bakery"_s, domain, {{u"index.html"_s, "<h1>Bakery</h1>\n"}}, false, {}, {}});
        merchant.sites.append({u"2"_s, u"New shop"_s, QString(), {}, false, {}, {}});
        merchant.sites.append({u"3"_s, u"Old shop"_s, u"old-shop.vantry.site"_s, {}, true, {}, {}});
        _server.addAccount(merchant);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        PickerTest::setUpApplication();
    }

    void init()
    {
        PickerTest::startSignedIn(_preferences, _api);
        _access = nullptr;
        scriptTheBackend();
    }

    void cleanup()
    {
        // Also when a check below fails: the next test starts with nothing mounted.
        const auto release = qScopeGuard([this] { TestSupport::releaseMountsBelow(_home.path()); });
        for (auto it = TestSupport::secureValues().cbegin(); it != TestSupport::secureValues().cend(); ++it)
            if (it.key().startsWith(u"zuno_drive_token_"_s))
                _tokens.insert(it.key(), it.value());
        TestSupport::runToEnd(DesktopMountService::instance().unmountAll());
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::fuseMountsBelow(umbrella()).isEmpty(), 15000);
    }

    void cleanupTestCase()
    {
        TestSupport::releaseMountsBelow(_home.path());
        _server.stop();
    }

    // The devserver's answer for a site without a domain, reached by tapping its card (its button is
    // disabled): the needs-domain message.
    void aSiteWithoutADomain()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse, so that no blocker stops the mount first");
        signInAtTheDevserver();
        auto app = appOnTheList(u"2"_s);
        QVERIFY(!find(PickerTest::card(app.get(), u"2"_s), u"zunoMountButton"_s)->isEnabled());
        PickerTest::click(PickerTest::card(app.get(), u"2"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()),
                     QStringList{u"red:This touchpoint has no domain yet. Connect a domain first: the Cloud Drive is "
                                 "the site folder, and without a domain there is none."_s});
        QVERIFY(find(PickerTest::card(app.get(), u"2"_s), u"zunoMountButton"_s));
        QVERIFY(!TestSupport::secureValues().contains(u"zuno_drive_token_2"_s));
    }

    // A refusal of the access while no token is saved: its text in red; the card is ready again.
    void aRefusedAccess()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse, so that no blocker stops the mount first");
        _access = [](const QString &, bool) { return ScriptedResponse::delayed(300, PickerTest::koAnswer(u"Access denied"_s)); };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"red:Access denied"_s});
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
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
        // Declining is counted on the scripted backend (no further request); consent runs at the devserver.
        const bool consent = answer == u"generate";
        const QString site = consent ? u"3"_s : u"1"_s;
        const QString user = consent ? u"old-shop.vantry.site"_s : domain;
        if (consent) {
            signInAtTheDevserver();
            _tokens.remove(u"zuno_drive_token_3"_s);
            TestSupport::secureValues().remove(u"zuno_drive_token_3"_s);
        } else {
            _access = [](const QString &, bool) {
                return ScriptedResponse::json(QJsonDocument(QJsonObject{{u"result"_s, u"ok"_s},
                                                                        {u"host"_s, u"http://127.0.0.1:9/"_s},
                                                                        {u"username"_s, domain}})
                                                  .toJson(QJsonDocument::Compact));
            };
        }
        auto app = appOnTheList(site);
        QVERIFY(PickerTest::card(app.get(), site));
        PickerTest::click(find(PickerTest::card(app.get(), site), u"zunoMountButton"_s));
        QTRY_VERIFY(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s));
        tk::Dialog *dialog = PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s);
        QCOMPARE(dialog->titleLabel()->fullText(), u"Generate a new token?"_s);
        QCOMPARE(dialog->titleLabel()->font().weight(), QFont::Bold);
        QCOMPARE(PickerTest::labelText(dialog, u"tkDialogText"_s),
                 u"A Cloud Drive token already exists for "_s + user
                     + u", but the server only keeps its hash and cannot show it again.\n\nThe current token stops "
                       "working immediately. Any agent or WebDAV client still using it will have to be reconfigured "
                       "with the new one."_s);
        QCOMPARE(find<tk::Button>(dialog, u"zunoDialogCancel"_s)->text(), u"Cancel"_s);
        QCOMPARE(find<tk::Button>(dialog, u"zunoDialogConfirm"_s)->text(), u"Generate"_s);
        // The mount's progress mark stays while the dialog asks.
        QVERIFY(find(PickerTest::card(app.get(), site), u"zunoMountProgress"_s));

        if (answer == u"cancel")
            PickerTest::click(find(dialog, u"zunoDialogCancel"_s));
        else if (answer == u"outside")
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));

        if (!consent) {
            QTRY_VERIFY(find(PickerTest::card(app.get(), site), u"zunoMountButton"_s));
            QTest::qWait(300);
            QCOMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 1);
            QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
            QVERIFY(!TestSupport::secureValues().contains(u"zuno_drive_token_1"_s));
            return;
        }
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s});
        // The new token is kept for the site, and the in-app connection uses it; no disk is mounted.
        const QString token = TestSupport::secureValues().value(u"zuno_drive_token_3"_s);
        QVERIFY(!token.isEmpty());
        QCOMPARE(TestSupport::secureValues().value(u"webdav_pass"_s), token);
        QCOMPARE(WebDAVService::instance().username(), std::optional(user));
        QVERIFY(!DesktopMountService::instance().isMountedPage(u"3"_s));
        QVERIFY(TestSupport::fuseMountsBelow(umbrella()).isEmpty());
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
    }

    // While a site connects in the app its card shows only a progress mark and ignores taps; the
    // other cards stay usable. A connection that fails ends in red with the card ready again.
    void connectingMarkAndAFailedConnection()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse, so that no blocker stops the mount first");
        _access = [](const QString &pageId, bool rotate) {
            if (pageId == u"4")
                return ScriptedResponse::json(PickerTest::koAnswer(u"Access denied"_s));
            QJsonObject answer{{u"result"_s, u"ok"_s}, {u"host"_s, u"http://127.0.0.1:9/"_s}, {u"username"_s, domain}};
            if (!rotate)
                return ScriptedResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
            answer.insert(u"token"_s, u"NEW-TOKEN"_s);
            return ScriptedResponse::delayed(800, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        };
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s));
        PickerTest::click(find(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s), u"zunoDialogConfirm"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoSiteConnecting"_s));
        QVERIFY(!find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));
        QVERIFY(!find(PickerTest::card(app.get(), u"1"_s), u"zunoSiteChevron"_s));
        // The mount's access, the rotation's look at the address, the rotation itself.
        QTRY_COMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 3);
        PickerTest::click(PickerTest::card(app.get(), u"1"_s));

        PickerTest::click(find(PickerTest::card(app.get(), u"4"_s), u"zunoMountButton"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"red:Access denied"_s});
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoSiteConnecting"_s));

        QTRY_VERIFY_WITH_TIMEOUT(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s), 20000);
        const QStringList shown = PickerTest::snackTexts(app.get());
        QVERIFY2(shown.size() == 1 && shown.first().startsWith(u"red:"_s) && shown.first() != u"red:Access denied"_s,
                 qPrintable(shown.join(u'|')));
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"zunoMainContainer"_s});
        // A token whose test failed is not kept.
        QVERIFY(!TestSupport::secureValues().contains(u"zuno_drive_token_1"_s));
        QCOMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 4);
    }

    // Opened over the dashboard, the picker closes with true once a site is connected (here through
    // "Explore in app" of a mounted site).
    void overTheDashboardClosesWithTrue()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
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
        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        QVERIFY(!result->has_value());
        PickerTest::click(find(app.get(), u"zunoSheetExplore"_s));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, QVariant(true));
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s});
        // The disk stays mounted.
        QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
        QCOMPARE(TestSupport::fuseMountsBelow(umbrella()).size(), 1);
        QCOMPARE(WebDAVService::instance().label(), std::optional(u"Bakery"_s));
    }

    // Taps on a site whose mount runs start nothing more.
    void secondTapWhileMounting()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        _access = [](const QString &, bool) { return ScriptedResponse::delayed(500, PickerTest::koAnswer(u"Access denied"_s)); };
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
        _access = [](const QString &, bool) { return ScriptedResponse::delayed(600, PickerTest::koAnswer(u"Access denied"_s)); };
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
        QVERIFY(app->findChildren<tk::BottomSheet *>().isEmpty());
    }

    // A real mount: the sheet opens, the copied path holds the site's files, the card turns green,
    // the prompt names the folder, "Unmount" ends the mount and shows nothing.
    void realMountAndItsSheet()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));
        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoSheetTitle"_s), u"Bakery"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoSheetDomain"_s), domain);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoSheetMountedText"_s), u"Mounted"_s);
        // The token came with the access and was kept before the mount started.
        const QString token = TestSupport::secureValues().value(u"zuno_drive_token_1"_s);
        QVERIFY(!token.isEmpty());

        PickerTest::click(find(app.get(), u"zunoSheetCopyPath"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"Local path copied"_s});
        const QString localPath = QGuiApplication::clipboard()->text();
        QCOMPARE(std::optional(localPath), DesktopMountService::instance().localPathFor(u"1"_s));
        QVERIFY(localPath.startsWith(umbrella()));
        QCOMPARE(TestSupport::fuseMountsBelow(umbrella()), QStringList{localPath});
        auto served = std::make_unique<QFile>(localPath + u"/index.html"_s);
        QVERIFY(served->open(QIODevice::ReadOnly));
        QCOMPARE(served->readAll(), QByteArray("<h1>Bakery</h1>\n"));
        QVERIFY(QDir(localPath + u"/vantry"_s).exists());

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
        QVERIFY(!prompt.contains(token));

        // A file still open in the mount keeps it: the picker says why in red and stays as it is.
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        QTRY_VERIFY(find(app.get(), u"zunoMountedSheet"_s));
        PickerTest::click(find(app.get(), u"zunoSheetUnmount"_s));
        QTRY_VERIFY_WITH_TIMEOUT(PickerTest::snackTexts(app.get()).value(0).startsWith(u"red:Bad state: "_s), 40000);
        QVERIFY2(PickerTest::snackTexts(app.get()).value(0).contains(localPath),
                 qPrintable(PickerTest::snackTexts(app.get()).value(0)));
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));

        served.reset();
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        QTRY_VERIFY(find(app.get(), u"zunoMountedSheet"_s));
        PickerTest::click(find(app.get(), u"zunoSheetUnmount"_s));
        QTRY_VERIFY_WITH_TIMEOUT(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s), 40000);
        QVERIFY(!DesktopMountService::instance().isMountedPage(u"1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::fuseMountsBelow(umbrella()).isEmpty(), 15000);
        // An unmount that worked says nothing (the red message is the earlier attempt's, if still shown).
        for (const QString &text : PickerTest::snackTexts(app.get()))
            QVERIFY2(text.startsWith(u"red:Bad state: "_s), qPrintable(text));
    }

    // The sign-out ends the mounts before the session goes.
    void signOutEndsTheMounts()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
        auto app = appOnTheList();
        QVERIFY(PickerTest::card(app.get(), u"1"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        qobject_cast<tk::ModalOverlay *>(find(app.get(), u"zunoMountedSheet"_s))->dismiss();
        PickerTest::settle();

        QObject observer;
        bool mountedWhenTheSessionWent = true;
        connect(&ProfileStore::instance(), &ProfileStore::changed, &observer, [&] {
            mountedWhenTheSessionWent = DesktopMountService::instance().isMountedPage(u"1"_s);
        });
        PickerTest::click(find(app.get(), u"zunoPickerLogout"_s));
        PickerTest::click(find(PickerTest::openDialog(app.get(), u"zunoLogoutDialog"_s), u"zunoDialogConfirm"_s));
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QVERIFY(!mountedWhenTheSessionWent);
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::fuseMountsBelow(umbrella()).isEmpty(), 15000);
        // The site's token stays for the next sign-in.
        QVERIFY(TestSupport::secureValues().contains(u"zuno_drive_token_1"_s));
    }

    // A mount an earlier run of the app left running: the picker shows it mounted with its sheet,
    // and the sign-out ends it before the session goes.
    void earlierRunsMountThenSignOut()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
        {
            // The earlier run: its own mount manager, gone before this run's screens start.
            DesktopMountService earlier(MountPlatform::forThisSystem());
            TestSupport::runToEnd(earlier.mountSite(TestSupport::runToEnd(CloudDriveService::resolve(u"1"_s))));
        }
        const QStringList before = TestSupport::fuseMountsBelow(umbrella());
        QCOMPARE(before.size(), 1);

        auto app = appOnTheList();
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        QCOMPARE(find(PickerTest::card(app.get(), u"1"_s), u"zunoSiteTile"_s)->property("mounted").toBool(), true);
        PickerTest::click(PickerTest::card(app.get(), u"1"_s));
        QTRY_VERIFY(find(app.get(), u"zunoMountedSheet"_s));
        PickerTest::click(find(app.get(), u"zunoSheetCopyPath"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"Local path copied"_s});
        QCOMPARE(QStringList{QGuiApplication::clipboard()->text()}, before);

        PickerTest::click(find(app.get(), u"zunoPickerLogout"_s));
        PickerTest::click(find(PickerTest::openDialog(app.get(), u"zunoLogoutDialog"_s), u"zunoDialogConfirm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s}, 60000);
        QVERIFY(TestSupport::fuseMountsBelow(umbrella()).isEmpty());
        QVERIFY(TestSupport::rcloneMountsBelow(umbrella()).isEmpty());
        QVERIFY(!QFileInfo::exists(before.first()));
    }

    // The token was changed elsewhere (another device) while a file waited in the mount.
    // "Explore in app" finds the saved token refused and offers a new one; "Generate" ends the
    // mount on the dead token without waiting for uploads it cannot make, issues the new token and
    // mounts the drive again with it, which uploads the file; then the dashboard opens.
    void newTokenForAMountedSite()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
        auto app = appOnTheList();
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        qobject_cast<tk::ModalOverlay *>(find(app.get(), u"zunoMountedSheet"_s))->dismiss();
        PickerTest::settle();
        const QString localPath = DesktopMountService::instance().localPathFor(u"1"_s).value_or(QString());
        QVERIFY(!localPath.isEmpty());
        const QString oldToken = TestSupport::secureValues().value(u"zuno_drive_token_1"_s);
        const QByteArray content = "# written before the new token\n";
        {
            QFile waiting(localPath + u"/waiting-at-rotation.md"_s);
            QVERIFY(waiting.open(QIODevice::WriteOnly));
            QCOMPARE(waiting.write(content), content.size());
        }
        const auto [status, answer] = _server.website(_login, u"webdav_access"_s, {{u"pageId"_s, u"1"_s}, {u"rotate"_s, u"1"_s}});
        QCOMPARE(status, 200);

        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
        QTRY_VERIFY(find(app.get(), u"zunoMountedSheet"_s));
        PickerTest::click(find(app.get(), u"zunoSheetExplore"_s));
        QTRY_VERIFY_WITH_TIMEOUT(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s), 20000);
        PickerTest::click(find(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s), u"zunoDialogConfirm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s}, 45000);
        QVERIFY2(PickerTest::snackTexts(app.get()).isEmpty(), qPrintable(PickerTest::snackTexts(app.get()).join(u'|')));

        // rclone uploads it with the mount of the new token.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(_server.driveDir(u"1"_s) + u"/waiting-at-rotation.md"_s), content, 60000);
        const QString token = TestSupport::secureValues().value(u"zuno_drive_token_1"_s);
        QVERIFY(!token.isEmpty() && token != oldToken);
        QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
        const QJsonObject record =
            QJsonDocument::fromJson(TestSupport::secureValues().value(DesktopMountService::mountRecordKey(u"1"_s)).toUtf8()).object();
        QCOMPARE(record.value(u"token"_s).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(TestSupport::fuseMountsBelow(umbrella()), QStringList{localPath});
    }

    // The token was changed elsewhere while the drive was mounted, and a file written after that
    // cannot go up. The unmount (or the sign-out) says that the server no longer takes the drive's
    // token and offers a new one; declined, the drive stays mounted with the file. "Generate"
    // rotates the token, mounts the drive again, and rclone uploads the file.
    void tokenRefusedWhileMounted_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("unmount") << false;
        QTest::newRow("sign-out") << true;
    }

    void tokenRefusedWhileMounted()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        QFETCH(bool, signOut);
        signInAtTheDevserver();
        auto app = appOnTheList();
        const QString localPath = mountFromTheCard(app.get());
        QVERIFY(!localPath.isEmpty());
        const auto [status, answer] = _server.website(_login, u"webdav_access"_s, {{u"pageId"_s, u"1"_s}, {u"rotate"_s, u"1"_s}});
        QCOMPARE(status, 200);
        const QByteArray content = "# written after the token changed\n";
        const QString name = signOut ? u"refused-at-sign-out.md"_s : u"refused-at-unmount.md"_s;
        {
            QFile written(localPath + u'/' + name);
            QVERIFY(written.open(QIODevice::WriteOnly));
            QCOMPARE(written.write(content), content.size());
        }
        const QString expected = u"Il server non accetta piu` il token del disco di "_s + domain
                                 + u", quindi rclone non puo` caricare i file che attendono: il disco resta montato e non si "
                                   "perde nulla. Con un nuovo token il disco si monta di nuovo e rclone li carica. Dettagli in "_s
                                 + DesktopMountService::instance().logFileFor(domain)
                                 + u"\n\nThe current token stops working immediately. Any agent or WebDAV client still "
                                   "using it will have to be reconfigured with the new one."_s;

        for (const bool consent : {false, true}) {
            unmountOrSignOut(app.get(), signOut);
            QTRY_VERIFY_WITH_TIMEOUT(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s), 40000);
            tk::Dialog *dialog = PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s);
            QCOMPARE(PickerTest::labelText(dialog, u"tkDialogText"_s), expected);
            if (consent) {
                PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));
                break;
            }
            PickerTest::click(find(dialog, u"zunoDialogCancel"_s));
            QTRY_VERIFY(!PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s));
            QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
            QCOMPARE(TestSupport::fuseMountsBelow(umbrella()), QStringList{localPath});
            QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
            QCOMPARE(readFile(localPath + u'/' + name), content);
            QVERIFY(!QFileInfo::exists(_server.driveDir(u"1"_s) + u'/' + name));
            QVERIFY(ProfileStore::instance().profile().has_value()); // still signed in
        }
        QTRY_COMPARE_WITH_TIMEOUT(PickerTest::routeNames(*app), QStringList{u"zunoDashboardPage"_s}, 45000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(_server.driveDir(u"1"_s) + u'/' + name), content, 60000);
        QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
        QCOMPARE(TestSupport::fuseMountsBelow(umbrella()), QStringList{localPath});
    }

    // rclone stops answering (here: stopped) while the drive is mounted. The unmount (or the
    // sign-out) says so after its bound and offers to end it anyway; declined, it stays; ended, the
    // drive is no longer mounted and the sign-out goes on.
    void silentMountCanBeEnded_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("unmount") << false;
        QTest::newRow("sign-out") << true;
    }

    void silentMountCanBeEnded()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        QFETCH(bool, signOut);
        signInAtTheDevserver();
        auto app = appOnTheList();
        const QString localPath = mountFromTheCard(app.get());
        const qint64 pid = MountProcess::processesServing(localPath).value(0);
        QVERIFY(pid > 0);
        DesktopMountService::instance().setUploadWaitLimit(std::chrono::milliseconds(3000));
        ::kill(pid_t(pid), SIGSTOP);
        const auto resume = qScopeGuard([pid] {
            ::kill(pid_t(pid), SIGCONT);
            DesktopMountService::instance().setUploadWaitLimit(std::chrono::milliseconds(30000));
        });
        const QString expected = u"rclone e` in esecuzione ma non risponde al suo controllo remoto, quindi non si sa se ha "
                                 "caricato tutti i file: il disco resta montato. Dettagli in "_s
                                 + DesktopMountService::instance().logFileFor(domain)
                                 + u"\n\nPuoi terminarlo comunque: i file che attendono nella sua cache restano li` e "
                                   "verranno caricati al prossimo montaggio del sito."_s;

        for (const bool consent : {false, true}) {
            unmountOrSignOut(app.get(), signOut);
            QTRY_VERIFY_WITH_TIMEOUT(PickerTest::openDialog(app.get(), u"zunoEndMountDialog"_s), 40000);
            tk::Dialog *dialog = PickerTest::openDialog(app.get(), u"zunoEndMountDialog"_s);
            QCOMPARE(PickerTest::labelText(dialog, u"tkDialogText"_s), expected);
            QCOMPARE(find<tk::Button>(dialog, u"zunoDialogConfirm"_s)->text(), u"Unmount"_s);
            if (consent) {
                PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));
                break;
            }
            PickerTest::click(find(dialog, u"zunoDialogCancel"_s));
            QTRY_VERIFY(!PickerTest::openDialog(app.get(), u"zunoEndMountDialog"_s));
            QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
            QVERIFY(MountProcess::isRunning(pid));
            QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountedButton"_s));
            QVERIFY(ProfileStore::instance().profile().has_value());
        }
        if (signOut)
            QTRY_COMPARE_WITH_TIMEOUT(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s}, 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!MountProcess::isRunning(pid), 15000);
        QVERIFY(!DesktopMountService::instance().isMountedPage(u"1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::fuseMountsBelow(umbrella()).isEmpty(), 15000);
        QVERIFY(TestSupport::rcloneMountsBelow(umbrella()).isEmpty());
    }

    // A sign-out that was refused (the secure storage did not answer, which it says) while a mount
    // was on its way: that mount, once up, stays mounted; only a sign-out that went through ends it.
    void aRefusedSignOutLeavesALaterMount()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
        const DriveCredentials drive = TestSupport::runToEnd(CloudDriveService::resolve(u"1"_s));
        // From here the scripted backend answers, slowly, with the devserver's drive.
        ApiTest::pointHostsAt(_api, _api);
        _access = [drive](const QString &, bool) {
            const QJsonObject answer{{u"result"_s, u"ok"_s}, {u"host"_s, drive.url}, {u"username"_s, drive.user}};
            return ScriptedResponse::delayed(3000, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        };
        auto app = appOnTheList();
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_COMPARE(PickerTest::requestsFor(_api, u"webdav_access"_s), 1);

        TestSupport::removeSecureStorage();
        auto storageBack = qScopeGuard([] { TestSupport::installSecureStorage(); });
        unmountOrSignOut(app.get(), true);
        QTRY_VERIFY(PickerTest::snackTexts(app.get()).value(0).startsWith(
            u"red:Bad state: L'archivio sicuro non risponde, quindi non si sa quali dischi sono ancora montati: "_s));
        storageBack.dismiss();
        TestSupport::installSecureStorage();
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"zunoMainContainer"_s});

        QTRY_VERIFY_WITH_TIMEOUT(find(app.get(), u"zunoMountedSheet"_s), 20000);
        QTest::qWait(500);
        QVERIFY(DesktopMountService::instance().isMountedPage(u"1"_s));
        QCOMPARE(TestSupport::fuseMountsBelow(umbrella()).size(), 1);
        QVERIFY(ProfileStore::instance().profile().has_value());
    }

    // The drive refuses the saved token: nothing stays mounted, and the picker offers a new token
    // with the dialog it has for a token the server cannot show.
    void refusedTokenOffersANewOne()
    {
        if (!canMount())
            QSKIP("needs rclone and /dev/fuse");
        signInAtTheDevserver();
        const DriveCredentials good = TestSupport::runToEnd(CloudDriveService::resolve(u"1"_s));
        TestSupport::secureValues().insert(u"zuno_drive_token_1"_s, u"not-the-token"_s);
        const auto restore = qScopeGuard([&good] { TestSupport::secureValues().insert(u"zuno_drive_token_1"_s, good.token); });
        auto app = appOnTheList();
        PickerTest::click(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s), 40000);
        tk::Dialog *dialog = PickerTest::openDialog(app.get(), u"zunoRotationDialog"_s);
        QCOMPARE(PickerTest::labelText(dialog, u"tkDialogText"_s),
                 u"Il server ha rifiutato il token del disco di "_s + domain
                     + u": serve un nuovo token.\n\nThe current token stops working immediately. Any agent or WebDAV "
                       "client still using it will have to be reconfigured with the new one."_s);
        QVERIFY(TestSupport::fuseMountsBelow(umbrella()).isEmpty());
        QVERIFY(!DesktopMountService::instance().isMountedPage(u"1"_s));
        const QString shots = qEnvironmentVariable("ZUNO_PICKER_SHOTS");
        if (!shots.isEmpty() && QDir().mkpath(shots)) {
            QTest::qWait(400); // the dialog's entrance, for the picture
            app->window()->grab().save(shots + u"/refused-token-dialog.png"_s);
        }
        PickerTest::click(find(dialog, u"zunoDialogCancel"_s));
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        QVERIFY(!QFileInfo::exists(umbrella() + u'/' + domain));
        QVERIFY(TestSupport::rcloneMountsBelow(umbrella()).isEmpty());
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
    }
};

QTEST_MAIN(TestPickerMount)
#include "tst_picker_mount.moc"

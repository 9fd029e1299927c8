// The drive dashboard, its Connect and Settings tabs and the plans screen as a screen reader uses
// them, through Qt's accessibility interface only (against a scripted WebDAV server that is the
// backend too): every control named, each press or toggle doing what a tap does (the tabs bar, the
// rows and their menu, the breadcrumb, the plan badge, the add sheet, the editor, the dialogs, the
// free-subdomain chips, the copy buttons, the plan choice), the credentials readable as text; and
// from the keyboard, Tab in the order the controls are shown and the keys that open rows and menus.

#include "accessibility_probe.h"
#include "dashboard_test_support.h"
#include "webdav_test_support.h"

#include "screens/zuno/zuno_connect_tab.h"

#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

// The token the drive is connected with in init, and the one the scripted backend hands out once a
// rotation is asked for. The Connect tab rows compare shown and copied text against these two.
const QString token = u"token-123456"_s;
const QString newToken = u"token-new"_s;

// Builds one multistatus <D:response> for href. A folder gets <D:collection/> in its resourcetype,
// and size becomes getcontentlength. For example, entry("/notes.md", false, 5) lists a 5-byte
// file, which matches the five bytes of "hello" that the server returns for any other request.
QByteArray entry(const QByteArray &href, bool folder, qint64 size = 0)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>"
           + (folder ? QByteArray("<D:collection/>") : QByteArray()) + "</D:resourcetype><D:getcontentlength>"
           + QByteArray::number(size)
           + "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

} // namespace

// init gives every test function a fresh preferences store, server and app, with the root already
// listed as three rows. The data-driven slots then act only through accessible names and keys, and
// check the results through holds.
class TestDashboardAccessibility : public QObject
{
    Q_OBJECT

private:
    // Reopened fresh in init, so nothing one row stores is seen by the next.
    TestSupport::TemporaryPreferences _preferences;
    // Replaced in every init. cleanup resets _app before this, so the app is gone before its
    // server is.
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<VantryApp> _app;

    // The drive, and the backend's website plug-in: a move gives the site its new address, a
    // rotation a new token; both on this same server.
    ScriptedResponse answer(const RecordedRequest &request) const
    {
        // A backend call. Its _method query item and a rotate form field choose the answer.
        if (request.path == u"/api.php") {
            QString method;
            bool rotate = false;
            // The last _method item wins. With none, method stays empty and the call gets the
            // access answer below.
            for (const auto &[key, value] : request.queryItems())
                method = key == u"_method" ? value : method;
            // Once any rotate=1 field is seen, rotate stays true.
            for (const auto &[key, value] : request.formFields())
                rotate = rotate || (key == u"rotate" && value == u"1");
            // A move answers only with the new domain, which the "Site moved to shop.vantry.shop"
            // snack and the vantry.shop chip then show.
            if (method == u"update_domain")
                return ScriptedResponse::json(R"({"result":"ok","domain":"shop.vantry.shop"})");
            const QJsonObject access{{u"host"_s, QString(_server->baseUrl() + u'/')},
                                     {u"username"_s, rotate ? u"shop.vantry.site"_s : u"shop.vantry.shop"_s},
                                     {u"token"_s, rotate ? newToken : token}};
            const QJsonObject answer{{u"result"_s, u"ok"_s}, {u"feedback"_s, access}};
            return ScriptedResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        }
        // The editor asks a file's version before its bytes: every file here holds "hello".
        if (request.method == "PROPFIND" && request.header("depth") == "0" && !request.target.endsWith('/'))
            return WebDAVTest::multistatus(entry(request.target, false, 5));
        // Depth 0 on the root: only the root folder itself.
        if (request.method == "PROPFIND" && request.target == "/" && request.header("depth") == "0")
            return WebDAVTest::multistatus(entry("/", true));
        // The root at any other depth: the root plus docs, index.html and notes.md. These are the
        // three rows init waits for.
        if (request.method == "PROPFIND" && request.target == "/")
            return WebDAVTest::multistatus(entry("/", true) + entry("/docs/", true) + entry("/index.html", false, 3)
                                           + entry("/notes.md", false, 5));
        // Opening docs lists a single file, a.txt.
        if (request.method == "PROPFIND" && request.target == "/docs/")
            return WebDAVTest::multistatus(entry("/docs/", true) + entry("/docs/a.txt", false, 5));
        // Everything else (GET, PUT, MKCOL, DELETE) gets 200 with "hello". The editor therefore
        // loads that text, and every write succeeds.
        ScriptedResponse r;
        r.status = 200;
        r.body = "hello";
        return r;
    }

    // The name of the top route, at index routeCount() - 1. value() gives an empty string when the
    // index is out of range, such as -1 with no routes.
    QString topRoute() const { return TestSupport::routeNames(*_app).value(_app->navigator()->routeCount() - 1); }

    // "" when what must follow holds: an outcome of TestSupport::outcome, or "tab:N" (the selected
    // tab), "path:/p/" (the folder listed), "route:name" (the screen on top), "launched:url",
    // "closed:name" (that dialog not open), "named:Name" (a shown node of that name), "request:METHOD /target" (the drive or the backend was
    // asked so since the steps began; "norequest:" not), "filedialog" (the file dialog open).
    QString holds(const QString &expected) const
    {
        const QString arg = expected.section(u':', 1);
        // May be null. Every check below then fails, reporting tab -1 or an empty path.
        ZunoDashboardPageState *s = state(*_app);
        // Builds "METHOD /target" for every request recorded since run cleared the list. request:
        // passes when the expected one is there, norequest: when it is not. On failure the whole
        // list is returned, so the message shows what was actually asked.
        if (expected.startsWith(u"request:") || expected.startsWith(u"norequest:")) {
            QStringList asked;
            for (const RecordedRequest &r : _server->requests())
                asked << QString::fromLatin1(r.method + ' ' + r.target);
            return asked.contains(arg) == expected.startsWith(u"request:") ? QString() : asked.join(u", ");
        }
        if (expected == u"filedialog")
            return fileDialog() ? QString() : u"no file dialog"_s;
        if (expected.startsWith(u"tab:"))
            return s && s->_currentTab == arg.toInt() ? QString() : u"tab %1"_s.arg(s ? s->_currentTab : -1);
        if (expected.startsWith(u"path:"))
            return s && s->_currentPath == arg ? QString() : u"path "_s + (s ? s->_currentPath : QString());
        if (expected.startsWith(u"route:"))
            return topRoute() == arg ? QString() : u"route "_s + topRoute();
        if (expected.startsWith(u"launched:"))
            return TestSupport::launchedUrls().contains(arg) ? QString() : TestSupport::launchedUrls().join(u' ');
        // Inverted: an empty outcome for "dialog:name" means that dialog is open, so this reports
        // "open". Any other answer counts as closed.
        if (expected.startsWith(u"closed:"))
            return TestSupport::outcome(_app.get(), u"dialog:"_s + arg).isEmpty() ? u"open"_s : QString();
        if (expected.startsWith(u"named:"))
            return TestSupport::accessibleNamed(_app.get(), arg) ? QString() : u"nothing named "_s + arg;
        // Anything without one of the prefixes above goes to TestSupport::outcome unchanged, as
        // "dialog:zunoEditor", "checked:Retail", "snack:…" and "clipboard:…" do.
        return TestSupport::outcome(_app.get(), expected);
    }

    // Checks that every shown control is named before and after the steps. In between, each step
    // is done once its control is shown, then each condition in follows is polled until holds
    // returns empty or uiWait runs out. A failure message carries holds' own explanation.
    void run(const QStringList &steps, const QStringList &follows)
    {
        const QStringList unnamed = TestSupport::unnamedControls(_app.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        // Cleared after init's listing, so request: and norequest: only see what these steps
        // caused. For example, "Refresh" must produce its own PROPFIND /.
        _server->clearRequests();
        for (const QString &s : steps) {
            // Steps run in order. A step failing stops the row before the later steps act on a
            // screen they were not meant for.
            const QString failure = TestSupport::stepWhenShown(_app.get(), s, uiWait);
            QVERIFY2(failure.isEmpty(), qPrintable(s + u": "_s + failure));
        }
        for (const QString &f : follows)
            QTRY_VERIFY2_WITH_TIMEOUT(holds(f).isEmpty(), qPrintable(f + u": "_s + holds(f)), uiWait);
        // Whatever is on screen now is named too (the dialog, the menu, the other tab).
        const QStringList after = TestSupport::unnamedControls(_app.get());
        QVERIFY2(after.isEmpty(), qPrintable(after.join(u", ")));
    }

    // The two columns shared by the drive, Connect, Settings and plans tables. keyboard_data
    // declares its own.
    static void columns()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("follows");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        // Runs once for the whole executable. Per-test state is built in init.
        setUpApplication();
    }

    void init()
    {
        // Order matters here. Fresh preferences come first, then the URL launcher is recorded so
        // that "launched:" can see opened URLs. The server must be running with its handler set
        // before VANTRY_API_HOST points the backend at it and before the drive connects to its
        // root.
        _preferences.openFresh();
        TestSupport::installRecordingUrlLauncher();
        _server = std::make_unique<TestHttpServer>();
        QVERIFY(_server->start());
        _server->setHandler([this](const RecordedRequest &r) { return answer(r); });
        qputenv("VANTRY_API_HOST", _server->baseUrl().toUtf8());
        // The connection must finish before showApp, so the dashboard opens already on the drive.
        QVERIFY(TestSupport::runToEnd(WebDAVService::instance().connect(_server->baseUrl() + u'/', u"shop.vantry.site"_s,
                                                                        token, u"Shop"_s, u"1"_s)));
        _app = showApp();
        // Waits until loading is done and the three root rows are listed, so every row starts from
        // the same list.
        QTRY_VERIFY_WITH_TIMEOUT(state(*_app) && !state(*_app)->_loading && rowNames(*_app).size() == 3, uiWait);
        settle();
    }

    void cleanup()
    {
        // The upload step leaves a file dialog open. It is rejected before the app goes.
        if (QFileDialog *dialog = fileDialog())
            dialog->reject();
        // The app is dropped before the server, then the event loop settles so deferred deletions
        // run before the next init.
        _app.reset();
        _server.reset();
        settle();
    }

    void driveTab_data()
    {
        columns();
        // Steps name controls by accessible name, with forms like toggle:Name, menu:Name and
        // type:Field=text. Follows use holds' language. Tab indexes are Drive 0, Connect 1,
        // Settings 2.
        QTest::newRow("toggle on the tabs bar selects Connect") << QStringList{u"toggle:Connect"_s} << QStringList{u"tab:1"_s};
        QTest::newRow("press on the tabs bar selects Settings") << QStringList{u"Settings"_s} << QStringList{u"tab:2"_s};
        QTest::newRow("toggle on the selected tab keeps it") << QStringList{u"toggle:Drive"_s} << QStringList{u"tab:0"_s};
        QTest::newRow("a folder row opens the folder") << QStringList{u"docs"_s} << QStringList{u"path:/docs/"_s};
        // "Site root" is the breadcrumb back to "/" after opening docs.
        QTest::newRow("a crumb lists its folder") << QStringList{u"docs"_s, u"Site root"_s} << QStringList{u"path:/"_s};
        QTest::newRow("a file row opens the editor") << QStringList{u"notes.md"_s} << QStringList{u"dialog:zunoEditor"_s};
        QTest::newRow("a row's menu opens") << QStringList{u"menu:notes.md"_s} << QStringList{u"menu"_s};
        // The same menu reached through the row's own menu button, named "Menu: " plus the row.
        QTest::newRow("the row's menu button opens it") << QStringList{u"Menu: notes.md"_s} << QStringList{u"menu"_s};
        QTest::newRow("the menu's Open opens, and the menu closes")
            << QStringList{u"menu:notes.md"_s, u"Open"_s} << QStringList{u"dialog:zunoEditor"_s, u"nomenu"_s};
        QTest::newRow("the menu's Delete asks first")
            << QStringList{u"menu:notes.md"_s, u"Delete"_s} << QStringList{u"dialog:zunoDeleteDialog"_s, u"nomenu"_s};
        QTest::newRow("the plan badge opens the plans") << QStringList{u"Storage plan: FREE"_s} << QStringList{u"route:zunoSubscriptionPage"_s};
        QTest::newRow("Switch site opens the picker") << QStringList{u"Switch site"_s} << QStringList{u"route:zunoDriveConnectPage"_s};
        QTest::newRow("the add button opens the add sheet")
            << QStringList{u"Upload File / New Folder"_s} << QStringList{u"dialog:zunoAddSheet"_s};
        QTest::newRow("Visit site opens the site") << QStringList{u"Visit site"_s} << QStringList{u"launched:https://shop.vantry.site"_s};
        // PROPFIND / is visible only because run cleared the earlier listing's requests.
        QTest::newRow("Refresh lists the folder again") << QStringList{u"Refresh"_s} << QStringList{u"request:PROPFIND /"_s};
        const QString add = u"Upload File / New Folder"_s;
        // The sheet must close as the file dialog opens. cleanup rejects the dialog afterwards.
        QTest::newRow("the sheet's Upload File opens the file dialog")
            << QStringList{add, u"Upload File"_s} << QStringList{u"filedialog"_s, u"closed:zunoAddSheet"_s};
        QTest::newRow("the sheet's New Folder asks for the name")
            << QStringList{add, u"New Folder"_s} << QStringList{u"dialog:zunoNewFolderDialog"_s};
        // The typed name becomes MKCOL /drafts in the current folder, and the name dialog closes.
        QTest::newRow("the name dialog's Create makes the folder")
            << QStringList{add, u"New Folder"_s, u"type:Enter folder name=drafts"_s, u"Create"_s}
            << QStringList{u"request:MKCOL /drafts"_s, u"closed:zunoNewFolderDialog"_s};
        QTest::newRow("the editor's Save puts the file back")
            << QStringList{u"notes.md"_s, u"Save Changes"_s} << QStringList{u"request:PUT /notes.md"_s, u"closed:zunoEditor"_s};
        QTest::newRow("the editor's Cancel closes it") << QStringList{u"notes.md"_s, u"Cancel"_s} << QStringList{u"closed:zunoEditor"_s};
        QTest::newRow("the editor's close button closes it") << QStringList{u"notes.md"_s, u"Close"_s} << QStringList{u"closed:zunoEditor"_s};
        // Handing a file to the agent switches to Connect (tab 1) and closes the editor.
        QTest::newRow("the editor hands the file to the agent")
            << QStringList{u"notes.md"_s, u"Hand this file to your AI agent"_s} << QStringList{u"tab:1"_s, u"closed:zunoEditor"_s};
        QTest::newRow("the delete dialog's Delete deletes")
            << QStringList{u"menu:notes.md"_s, u"Delete"_s, u"Delete"_s}
            << QStringList{u"request:DELETE /notes.md"_s, u"closed:zunoDeleteDialog"_s};
        // norequest: proves Cancel sent no DELETE while the dialog still closed.
        QTest::newRow("the delete dialog's Cancel keeps the file")
            << QStringList{u"menu:notes.md"_s, u"Delete"_s, u"Cancel"_s} << QStringList{u"closed:zunoDeleteDialog"_s, u"norequest:DELETE /notes.md"_s};
    }
    void driveTab()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        run(steps, follows);
    }

    void connectTab_data()
    {
        columns();
        // Each value is named by its caption and itself, the hidden token by its caption alone.
        const QString endpoint = u"text:WebDAV endpoint: http://127.0.0.1:%1/=http://127.0.0.1:%1/"_s;
        QTest::newRow("the values read as text, the token masked")
            << QStringList() << QStringList{endpoint, u"text:Remote folder: sites/shop.vantry.site/=sites/shop.vantry.site/"_s,
                                            u"text:Username: shop.vantry.site=shop.vantry.site"_s,
                                            u"text:Secret token="_s + QString(12, QChar(0x2022))};
        QTest::newRow("the eye shows the token, and then says Hide")
            << QStringList{u"Show"_s} << QStringList{u"text:Secret token: "_s + token + u'=' + token, u"named:Hide"_s};
        QTest::newRow("another chip's toggle asks, the chips still show the address")
            << QStringList{u"toggle:vantry.shop"_s}
            << QStringList{u"dialog:zunoMoveDialog"_s, u"checked:vantry.site"_s, u"unchecked:vantry.shop"_s};
        // Toggling the chip already checked opens no dialog.
        QTest::newRow("the current chip's toggle changes nothing")
            << QStringList{u"toggle:vantry.site"_s} << QStringList{u"closed:zunoMoveDialog"_s, u"checked:vantry.site"_s};
        QTest::newRow("Visit site opens the site") << QStringList{u"Visit site"_s} << QStringList{u"launched:https://shop.vantry.site"_s};
        QTest::newRow("Copy: Username copies it") << QStringList{u"Copy: Username"_s} << QStringList{u"clipboard:shop.vantry.site"_s};
        // The endpoint copied is the server URL with its port, once %1 is replaced.
        QTest::newRow("Copy: WebDAV endpoint copies it")
            << QStringList{u"Copy: WebDAV endpoint"_s} << QStringList{u"clipboard:http://127.0.0.1:%1/"_s};
        QTest::newRow("Copy: Remote folder copies it")
            << QStringList{u"Copy: Remote folder"_s} << QStringList{u"clipboard:sites/shop.vantry.site/"_s};
        QTest::newRow("Copy: Secret token copies the token") << QStringList{u"Copy: Secret token"_s} << QStringList{u"clipboard:"_s + token};
        QTest::newRow("Copy instructions copies the prompt with the credentials")
            << QStringList{u"Copy instructions for your agent"_s}
            << QStringList{u"snack:Agent instructions copied"_s, u"clipboard-has:sites/shop.vantry.site/"_s};
        QTest::newRow("the move dialog's Cancel keeps the address")
            << QStringList{u"toggle:vantry.shop"_s, u"Cancel"_s} << QStringList{u"closed:zunoMoveDialog"_s, u"checked:vantry.site"_s};
        // Move sends update_domain. The backend answers shop.vantry.shop, and the chips follow it.
        QTest::newRow("the move dialog's Move moves the site")
            << QStringList{u"toggle:vantry.shop"_s, u"Move"_s}
            << QStringList{u"snack:Site moved to shop.vantry.shop"_s, u"checked:vantry.shop"_s};
        QTest::newRow("Generate new token asks first") << QStringList{u"Generate new token"_s} << QStringList{u"dialog:zunoRotateDialog"_s};
        QTest::newRow("the rotate dialog's Cancel keeps the token")
            << QStringList{u"Generate new token"_s, u"Cancel"_s} << QStringList{u"closed:zunoRotateDialog"_s, u"text:Secret token="_s + QString(12, QChar(0x2022))};
        // Generate sends rotate=1, so the backend answers newToken and the shown token becomes
        // that.
        QTest::newRow("the rotate dialog's Generate shows the new token")
            << QStringList{u"Generate new token"_s, u"Generate"_s}
            << QStringList{u"snack:New token generated"_s, u"text:Secret token: "_s + newToken + u'=' + newToken};
    }
    void connectTab()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        // Connect is selected, and its widget is waited for, before run, so that run's
        // unnamed-control check and the steps see the Connect tab.
        QVERIFY(TestSupport::step(_app.get(), u"Connect"_s).isEmpty());
        QTRY_VERIFY(find(_app.get(), u"zunoConnectTab"_s));
        // Only follows carry %1. Steps never do.
        for (QString &f : follows)
            f.replace(u"%1"_s, QString::number(_server->port()));
        run(steps, follows);
    }

    void settingsTab_data()
    {
        columns();
        QTest::newRow("the plan tile opens the plans") << QStringList{u"Storage plan"_s} << QStringList{u"route:zunoSubscriptionPage"_s};
        QTest::newRow("Disconnect Drive leaves for the picker")
            << QStringList{u"Disconnect Drive"_s} << QStringList{u"route:zunoDriveConnectPage"_s};
    }
    void settingsTab()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        // Settings is selected and shown before run, as Connect is above.
        QVERIFY(TestSupport::step(_app.get(), u"Settings"_s).isEmpty());
        QTRY_VERIFY(find(_app.get(), u"zunoSettingsTab"_s));
        run(steps, follows);
    }

    void plans_data()
    {
        columns();
        // The answer expected here for both purchase and restore: a red snack with this text.
        const QString refusal = u"snack:red:In-app purchases are not available on this device."_s;
        // With the FREE plan current, Startup is the one preselected.
        QTest::newRow("the next plan is the chosen one") << QStringList() << QStringList{u"checked:Startup"_s, u"unchecked:Retail"_s};
        QTest::newRow("a plan's toggle chooses it")
            << QStringList{u"toggle:Retail"_s} << QStringList{u"checked:Retail"_s, u"unchecked:Startup"_s};
        // Pressing the chosen plan keeps it chosen rather than toggling it off.
        QTest::newRow("the chosen plan's press keeps it") << QStringList{u"Startup"_s} << QStringList{u"checked:Startup"_s};
        QTest::newRow("subscribing reports the store's answer") << QStringList{u"Subscribe to Startup"_s} << QStringList{refusal};
        QTest::newRow("restoring reports the store's answer") << QStringList{u"Restore purchases"_s} << QStringList{refusal};
        QTest::newRow("Back returns to the dashboard") << QStringList{u"Back"_s} << QStringList{u"route:zunoDashboardPage"_s};
    }
    void plans()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        // The plans are opened from the plan badge, then the rows act on that screen.
        QVERIFY(TestSupport::step(_app.get(), u"Storage plan: FREE"_s).isEmpty());
        QTRY_COMPARE(topRoute(), u"zunoSubscriptionPage"_s);
        run(steps, follows);
    }

    // Tab from the first control goes through the rest in the order they are shown and around,
    // Shift+Tab back: on each tab (the tabs bar is one stop, its arrows move between the tabs; a
    // tab's content made later keeps its place), on the plans screen, in a dialog and a sheet.
    void keyboard_data()
    {
        // The screen is opened with the same step forms as the tables above.
        QTest::addColumn<QStringList>("steps"); // what opens the screen, as in the tables above
        // The first entry gets focus. The rest is the expected Tab sequence, ending back on the
        // first entry to show the wrap.
        QTest::addColumn<QStringList>("order");
        // The tabs bar is one stop, named after the current tab's destination: 0 for Drive, 1 for
        // Connect, 2 for Settings.
        const QString nav = u"tkNavDestination%1"_s;
        QTest::newRow("Drive tab") << QStringList()
                                   << QStringList{u"zunoSwitchSite"_s, u"zunoRefresh"_s, u"zunoVisitSite"_s, u"zunoPlanBadge"_s,
                                                  u"zunoDriveList"_s, u"zunoAddButton"_s, nav.arg(0), u"zunoSwitchSite"_s};
        QStringList chips;
        // The five free-subdomain chips, in their shown order, each named
        // "zunoSubdomainChip:vantry." plus its suffix.
        for (const char *suffix : {"site", "shop", "store", "online", "page"})
            chips << u"zunoSubdomainChip:vantry."_s + QLatin1String(suffix);
        QTest::newRow("Connect tab")
            << QStringList{u"Connect"_s}
            << QStringList{u"zunoSwitchSite"_s, u"zunoRefresh"_s, u"zunoVisitSite"_s} + chips
                   + QStringList{u"zunoEndpointCopy"_s, u"zunoRemoteFolderCopy"_s, u"zunoUsernameCopy"_s, u"zunoTokenEye"_s,
                                 u"zunoTokenCopy"_s, u"zunoGenerateNewToken"_s, u"zunoCopyInstructions"_s, nav.arg(1),
                                 u"zunoSwitchSite"_s};
        QTest::newRow("Settings tab") << QStringList{u"Settings"_s}
                                      << QStringList{u"zunoSwitchSite"_s, u"zunoRefresh"_s, u"zunoPlanTile"_s,
                                                     u"zunoDisconnectDrive"_s, nav.arg(2), u"zunoSwitchSite"_s};
        QTest::newRow("plans") << QStringList{u"Storage plan: FREE"_s}
                               << QStringList{u"tkAppBarBack"_s, u"zunoPlanRow:startup"_s, u"zunoPlanRow:retail"_s,
                                              u"zunoPlanRow:brand"_s, u"zunoBuyPlan"_s, u"zunoRestorePurchases"_s,
                                              u"tkAppBarBack"_s};
        QTest::newRow("delete dialog") << QStringList{u"menu:notes.md"_s, u"Delete"_s}
                                       << QStringList{u"zunoDeleteCancel"_s, u"zunoDeleteConfirm"_s, u"zunoDeleteCancel"_s};
        QTest::newRow("add sheet") << QStringList{u"Upload File / New Folder"_s}
                                   << QStringList{u"zunoAddUpload"_s, u"zunoAddFolder"_s, u"zunoAddUpload"_s};
    }
    void keyboard()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, order);
        for (const QString &s : steps) {
            // Opens the screen under test exactly as run would, without run's name checks.
            const QString failure = TestSupport::stepWhenShown(_app.get(), s, uiWait);
            QVERIFY2(failure.isEmpty(), qPrintable(s + u": "_s + failure));
        }
        // The first control may be built late, for example by a tab's content or a dialog's
        // animation, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(find(_app.get(), order.first()), uiWait);
        find(_app.get(), order.first())->setFocus(Qt::OtherFocusReason);
        // Forward pass: after the first control, the next size() - 1 stops must equal the rest of
        // order. For the delete dialog that is Confirm then Cancel.
        QCOMPARE(TestSupport::tabOrder(int(order.size()) - 1), order.mid(1));
        // Backward pass from where the forward one ended (the first control again): the list
        // without its closing duplicate, reversed. For the delete dialog, [Cancel, Confirm]
        // becomes [Confirm, Cancel].
        QStringList back = order.mid(0, order.size() - 1);
        std::reverse(back.begin(), back.end());
        QCOMPARE(TestSupport::tabOrder(int(back.size()), true), back);
    }

    // With the kit's animations on, as a user has them: the dashboard starts on its list; Tab types
    // into the editor's text while Ctrl+Tab and Ctrl+Shift+Tab leave it; the editor gives the
    // keyboard back to the row it was opened from, also after a save lists the folder again, so that
    // Right opens that row's menu; the name dialog that the add sheet opens as it slides out gives it
    // back to the add button.
    void keyboardFollowsTheWork()
    {
        // The guard turns animations off again even when a QCOMPARE returns early, so later tests
        // run without them.
        tk::setAnimationsEnabled(true);
        const auto off = qScopeGuard([] { tk::setAnimationsEnabled(false); });
        // The app from init was built with animations off, so it is rebuilt now that they are on.
        _app.reset();
        _app = showApp();
        _app->activateWindow();
        // Keyboard focus needs the window active, which offscreen runs do not give by themselves.
        QVERIFY(QTest::qWaitForWindowActive(_app.get()));
        const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), u"zunoDriveList"_s, uiWait);

        tk::ListView *rows = list(*_app);
        // Two Downs from the first row (docs, then index.html) reach notes.md.
        QTest::keyClick(rows, Qt::Key_Down);
        QTest::keyClick(rows, Qt::Key_Down);
        QCOMPARE(rows->currentIndex().data().toString(), u"notes.md"_s);
        QTest::keyClick(rows, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find<QPlainTextEdit>(_app.get(), u"zunoEditorText"_s), uiWait);
        auto *text = find<QPlainTextEdit>(_app.get(), u"zunoEditorText"_s);
        QTRY_COMPARE(QApplication::focusWidget(), text);
        // Inside the editor, a plain Tab is typed as a tab character and does not move focus.
        QTest::keyClick(text, Qt::Key_Tab);
        QVERIFY(text->toPlainText().startsWith(u'\t'));
        // Ctrl+Tab leaves the text forward to the hand-to-agent control. After focus goes back to
        // the text, Ctrl+Shift+Tab leaves it backward to the title's close button.
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focusName(), u"zunoHandToAgent"_s);
        text->setFocus(Qt::TabFocusReason);
        QTest::keyClick(text, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focusName(), u"zunoEditorTitleClose"_s);
        // Reaches Save by keys alone: from close back into the text, out with Ctrl+Tab, then two
        // Tabs onward.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(), u"zunoEditorSave"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Waits for the editor to close and for the relisting after the PUT to finish, before the
        // focus checks.
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s) && !state(*_app)->_loading, uiWait);
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), u"zunoDriveList"_s, uiWait);
        // After the relisting, the row the editor was opened from is still current.
        QCOMPARE(rows->currentIndex().data().toString(), u"notes.md"_s);

        QWidget *add = find(_app.get(), u"zunoAddButton"_s);
        // Focused as Tab would do it, so the add button is the place the keyboard returns to.
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Return);
        // The sheet opens on its first entry, Upload File. Tab then moves to New Folder.
        QTRY_COMPARE(focusName(), u"zunoAddUpload"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(overlay(_app.get(), u"zunoNewFolderDialog"_s), uiWait);
        // tkEditor is the name dialog's text field. It takes the keyboard while the sheet is still
        // sliding out.
        QTRY_COMPARE(focusName(), u"tkEditor"_s);
        QTRY_VERIFY(!_app->findChild<tk::BottomSheet *>(u"zunoAddSheet"_s)); // slid out and gone meanwhile
        // The sheet's removal must not take the focus away from the field.
        QCOMPARE(focusName(), u"tkEditor"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoNewFolderDialog"_s));
        // Escape closes the name dialog without a MKCOL, and the keyboard lands on the add button
        // rather than on the sheet that is gone.
        QTRY_COMPARE(focusName(), u"zunoAddButton"_s);

        rows->setFocus(Qt::TabFocusReason);
        // The current row survived the save, the sheet and the dialog.
        QCOMPARE(rows->currentIndex().data().toString(), u"notes.md"_s);
        QTest::keyClick(rows, Qt::Key_Right);
        QTRY_VERIFY(openMenu());
        // The menu is closed here, ahead of cleanup.
        openMenu()->close();
    }

    // The keys beside Tab: Down and Up move between the rows and Enter opens one; Right opens a
    // row's menu, whose entries the arrows and Enter choose; the tabs bar's arrows switch tabs and
    // keep the focus on the bar; Enter on the plan tile opens the plans, whose choices the arrows
    // move between.
    void keys()
    {
        QWidget *rows = find(_app.get(), u"zunoDriveList"_s);
        rows->setFocus(Qt::TabFocusReason);
        // From the first row, two Downs reach notes.md. Right opens that row's menu.
        QTest::keyClick(rows, Qt::Key_Down);
        QTest::keyClick(rows, Qt::Key_Down);
        QTest::keyClick(rows, Qt::Key_Right);
        QTRY_VERIFY(openMenu());
        // One Down and Enter pick the menu entry that opens the editor, as the title check
        // confirms.
        QTest::keyClick(openMenu(), Qt::Key_Down);
        QTest::keyClick(openMenu(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(overlay(_app.get(), u"zunoEditor"_s), uiWait);
        QCOMPARE(TestSupport::labelText(_app.get(), u"zunoEditorTitle"_s), u"Editing: notes.md"_s);
        // Dismissed directly; the editor's own keys are covered in keyboardFollowsTheWork.
        overlay(_app.get(), u"zunoEditor"_s)->dismiss();
        QTRY_VERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        // The offscreen platform leaves no window active once a popup has closed.
        _app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_app.get()));

        rows->setFocus(Qt::TabFocusReason);
        // Two Ups go from notes.md back to docs. Enter opens it, so /docs/ is listed.
        QTest::keyClick(rows, Qt::Key_Up);
        QTest::keyClick(rows, Qt::Key_Up);
        QTest::keyClick(rows, Qt::Key_Return);
        QTRY_COMPARE(state(*_app)->_currentPath, u"/docs/"_s);

        find(_app.get(), u"tkNavDestination0"_s)->setFocus(Qt::TabFocusReason);
        // Right on the tabs bar moves Drive → Connect → Settings, and the focus stays on the bar
        // at tkNavDestination2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTRY_VERIFY(find(_app.get(), u"zunoConnectTab"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTRY_VERIFY(find(_app.get(), u"zunoSettingsTab"_s));
        QCOMPARE(QApplication::focusWidget()->objectName(), u"tkNavDestination2"_s);
        find(_app.get(), u"zunoPlanTile"_s)->setFocus(Qt::TabFocusReason);
        // Enter on the plan tile pushes the plans screen.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(topRoute(), u"zunoSubscriptionPage"_s);
        // The plans are a group of radio buttons: Down moves to the next and chooses it.
        QTRY_VERIFY(find(_app.get(), u"zunoPlanRow:startup"_s));
        find(_app.get(), u"zunoPlanRow:startup"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), u"zunoPlanRow:retail"_s);
        QTRY_VERIFY2(TestSupport::outcome(_app.get(), u"checked:Retail"_s).isEmpty(),
                     qPrintable(TestSupport::outcome(_app.get(), u"checked:Retail"_s)));
    }
};

QTEST_MAIN(TestDashboardAccessibility)
#include "tst_dashboard_accessibility.moc"

// The drive dashboard, its Connect and Settings tabs and the plans screen as a screen reader uses
// them, through Qt's accessibility interface only (against a scripted WebDAV server): every control
// named, each press or toggle doing what a tap does (the tabs bar, the rows and their menu, the
// breadcrumb, the plan badge, the free-subdomain chips, the plan choice), the credentials readable
// as text, and Tab in the order the controls are shown.

#include "accessibility_probe.h"
#include "dashboard_test_support.h"
#include "webdav_test_support.h"

#include "screens/zuno/zuno_connect_tab.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

const QString token = u"token-123456"_s;

QByteArray entry(const QByteArray &href, bool folder, qint64 size = 0)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>"
           + (folder ? QByteArray("<D:collection/>") : QByteArray()) + "</D:resourcetype><D:getcontentlength>"
           + QByteArray::number(size)
           + "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

} // namespace

class TestDashboardAccessibility : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<VantryApp> _app;

    static ScriptedResponse answer(const RecordedRequest &request)
    {
        if (request.method == "PROPFIND" && request.target == "/" && request.header("depth") == "0")
            return WebDAVTest::multistatus(entry("/", true));
        if (request.method == "PROPFIND" && request.target == "/")
            return WebDAVTest::multistatus(entry("/", true) + entry("/docs/", true) + entry("/index.html", false, 3)
                                           + entry("/notes.md", false, 5));
        if (request.method == "PROPFIND" && request.target == "/docs/")
            return WebDAVTest::multistatus(entry("/docs/", true) + entry("/docs/a.txt", false, 5));
        ScriptedResponse r;
        r.status = 200;
        r.body = "hello";
        return r;
    }

    QString topRoute() const { return TestSupport::routeNames(*_app).value(_app->navigator()->routeCount() - 1); }

    // "" when what must follow holds: an outcome of TestSupport::outcome, or "tab:N" (the selected
    // tab), "path:/p/" (the folder listed), "route:name" (the screen on top), "launched:url",
    // "closed:name" (that dialog not open).
    QString holds(const QString &expected) const
    {
        const QString arg = expected.section(u':', 1);
        ZunoDashboardPageState *s = state(*_app);
        if (expected.startsWith(u"tab:"))
            return s && s->_currentTab == arg.toInt() ? QString() : u"tab %1"_s.arg(s ? s->_currentTab : -1);
        if (expected.startsWith(u"path:"))
            return s && s->_currentPath == arg ? QString() : u"path "_s + (s ? s->_currentPath : QString());
        if (expected.startsWith(u"route:"))
            return topRoute() == arg ? QString() : u"route "_s + topRoute();
        if (expected.startsWith(u"launched:"))
            return TestSupport::launchedUrls().contains(arg) ? QString() : TestSupport::launchedUrls().join(u' ');
        if (expected.startsWith(u"closed:"))
            return TestSupport::outcome(_app.get(), u"dialog:"_s + arg).isEmpty() ? u"open"_s : QString();
        return TestSupport::outcome(_app.get(), expected);
    }

    void run(const QStringList &steps, const QStringList &follows)
    {
        const QStringList unnamed = TestSupport::unnamedControls(_app.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        for (const QString &s : steps) {
            const QString failure = TestSupport::step(_app.get(), s);
            QVERIFY2(failure.isEmpty(), qPrintable(s + u": "_s + failure));
            // A tap's effect may wait for a listing or a dialog's entrance.
            QTest::qWait(1);
        }
        for (const QString &f : follows)
            QTRY_VERIFY2_WITH_TIMEOUT(holds(f).isEmpty(), qPrintable(f + u": "_s + holds(f)), uiWait);
        // Whatever is on screen now is named too (the dialog, the menu, the other tab).
        const QStringList after = TestSupport::unnamedControls(_app.get());
        QVERIFY2(after.isEmpty(), qPrintable(after.join(u", ")));
    }

    static void columns()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("follows");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        setUpApplication();
    }

    void init()
    {
        _preferences.openFresh();
        TestSupport::installRecordingUrlLauncher();
        _server = std::make_unique<TestHttpServer>();
        QVERIFY(_server->start());
        _server->setHandler(&answer);
        QVERIFY(TestSupport::runToEnd(WebDAVService::instance().connect(_server->baseUrl() + u'/', u"shop.vantry.site"_s,
                                                                        token, u"Shop"_s, u"1"_s)));
        _app = showApp();
        QTRY_VERIFY_WITH_TIMEOUT(state(*_app) && !state(*_app)->_loading && rowNames(*_app).size() == 3, uiWait);
        settle();
    }

    void cleanup()
    {
        _app.reset();
        _server.reset();
        settle();
    }

    void driveTab_data()
    {
        columns();
        QTest::newRow("toggle on the tabs bar selects Connect") << QStringList{u"toggle:Connect"_s} << QStringList{u"tab:1"_s};
        QTest::newRow("press on the tabs bar selects Settings") << QStringList{u"Settings"_s} << QStringList{u"tab:2"_s};
        QTest::newRow("toggle on the selected tab keeps it") << QStringList{u"toggle:Drive"_s} << QStringList{u"tab:0"_s};
        QTest::newRow("a folder row opens the folder") << QStringList{u"docs"_s} << QStringList{u"path:/docs/"_s};
        QTest::newRow("a crumb lists its folder") << QStringList{u"docs"_s, u"Site root"_s} << QStringList{u"path:/"_s};
        QTest::newRow("a file row opens the editor") << QStringList{u"notes.md"_s} << QStringList{u"dialog:zunoEditor"_s};
        QTest::newRow("a row's menu opens") << QStringList{u"menu:notes.md"_s} << QStringList{u"menu"_s};
        QTest::newRow("the row's menu button opens it") << QStringList{u"Menu"_s} << QStringList{u"menu"_s};
        QTest::newRow("the menu's Open opens, and the menu closes")
            << QStringList{u"menu:notes.md"_s, u"Open"_s} << QStringList{u"dialog:zunoEditor"_s, u"nomenu"_s};
        QTest::newRow("the menu's Delete asks first")
            << QStringList{u"menu:notes.md"_s, u"Delete"_s} << QStringList{u"dialog:zunoDeleteDialog"_s, u"nomenu"_s};
        QTest::newRow("the plan badge opens the plans") << QStringList{u"FREE"_s} << QStringList{u"route:zunoSubscriptionPage"_s};
        QTest::newRow("Switch site opens the picker") << QStringList{u"Switch site"_s} << QStringList{u"route:zunoDriveConnectPage"_s};
        QTest::newRow("the add button opens the add sheet")
            << QStringList{u"Upload File / New Folder"_s} << QStringList{u"dialog:zunoAddSheet"_s};
        QTest::newRow("Visit site opens the site") << QStringList{u"Visit site"_s} << QStringList{u"launched:https://shop.vantry.site"_s};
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
        const QString endpoint = u"text:WebDAV endpoint=http://127.0.0.1:%1/"_s;
        QTest::newRow("the values read as text, the token masked")
            << QStringList() << QStringList{endpoint, u"text:Remote folder=sites/shop.vantry.site/"_s,
                                            u"text:Username=shop.vantry.site"_s, u"text:Secret token="_s + QString(12, QChar(0x2022))};
        QTest::newRow("the eye's toggle shows the token")
            << QStringList{u"toggle:Secret token"_s} << QStringList{u"text:Secret token="_s + token, u"checked:Secret token"_s};
        QTest::newRow("another chip's toggle asks, the chips still show the address")
            << QStringList{u"toggle:vantry.shop"_s}
            << QStringList{u"dialog:zunoMoveDialog"_s, u"checked:vantry.site"_s, u"unchecked:vantry.shop"_s};
        QTest::newRow("the current chip's toggle changes nothing")
            << QStringList{u"toggle:vantry.site"_s} << QStringList{u"closed:zunoMoveDialog"_s, u"checked:vantry.site"_s};
        QTest::newRow("a copy button copies its value") << QStringList{u"Copy: Username"_s} << QStringList{u"clipboard:shop.vantry.site"_s};
        QTest::newRow("Generate new token asks first") << QStringList{u"Generate new token"_s} << QStringList{u"dialog:zunoRotateDialog"_s};
    }
    void connectTab()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        QVERIFY(TestSupport::step(_app.get(), u"Connect"_s).isEmpty());
        QTRY_VERIFY(find(_app.get(), u"zunoConnectTab"_s));
        for (QString &f : follows)
            f = f.arg(_server->port());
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
        QVERIFY(TestSupport::step(_app.get(), u"Settings"_s).isEmpty());
        QTRY_VERIFY(find(_app.get(), u"zunoSettingsTab"_s));
        run(steps, follows);
    }

    void plans_data()
    {
        columns();
        const QString refusal = u"snack:red:In-app purchases are not available on this device."_s;
        QTest::newRow("the next plan is the chosen one") << QStringList() << QStringList{u"checked:Startup"_s, u"unchecked:Retail"_s};
        QTest::newRow("a plan's toggle chooses it")
            << QStringList{u"toggle:Retail"_s} << QStringList{u"checked:Retail"_s, u"unchecked:Startup"_s};
        QTest::newRow("the chosen plan's press keeps it") << QStringList{u"Startup"_s} << QStringList{u"checked:Startup"_s};
        QTest::newRow("subscribing reports the store's answer") << QStringList{u"Subscribe to Startup"_s} << QStringList{refusal};
        QTest::newRow("restoring reports the store's answer") << QStringList{u"Restore purchases"_s} << QStringList{refusal};
        QTest::newRow("Back returns to the dashboard") << QStringList{u"Back"_s} << QStringList{u"route:zunoDashboardPage"_s};
    }
    void plans()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, follows);
        QVERIFY(TestSupport::step(_app.get(), u"FREE"_s).isEmpty());
        QTRY_COMPARE(topRoute(), u"zunoSubscriptionPage"_s);
        run(steps, follows);
    }

    // Tab goes through the app bar, the Drive tab, the add button and the tabs bar (one stop, its
    // arrows move between the tabs); a tab's content made later keeps its place; Enter opens a row.
    void keyboard()
    {
        find(_app.get(), u"zunoSwitchSite"_s)->setFocus(Qt::OtherFocusReason);
        QCOMPARE(TestSupport::tabOrder(7), (QStringList{u"zunoRefresh"_s, u"zunoVisitSite"_s, u"zunoPlanBadge"_s,
                                                         u"zunoDriveList"_s, u"zunoAddButton"_s, u"tkNavDestination0"_s,
                                                         u"zunoSwitchSite"_s}));
        QCOMPARE(TestSupport::tabOrder(3, true), (QStringList{u"tkNavDestination0"_s, u"zunoAddButton"_s, u"zunoDriveList"_s}));
        // The list's first row is current; Down moves on, Enter opens the row as a tap does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(state(*_app)->_currentPath, u"/docs/"_s);

        find(_app.get(), u"tkNavDestination0"_s)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTRY_VERIFY(find(_app.get(), u"zunoConnectTab"_s));
        QCOMPARE(QApplication::focusWidget()->objectName(), u"tkNavDestination1"_s);
        find(_app.get(), u"zunoRefresh"_s)->setFocus(Qt::OtherFocusReason);
        QCOMPARE(TestSupport::tabOrder(2), (QStringList{u"zunoVisitSite"_s, u"zunoSubdomainChip:vantry.site"_s}));
        QVERIFY(find(_app.get(), u"zunoConnectTab"_s)->isAncestorOf(QApplication::focusWidget()));
    }
};

QTEST_MAIN(TestDashboardAccessibility)
#include "tst_dashboard_accessibility.moc"

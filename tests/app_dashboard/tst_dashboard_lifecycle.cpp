// The dashboard's work across what happens around it: plan and quota answers of a site left by
// "Switch site" arrive late and are dropped; a change of theme or language while the Connect tab
// moves the site or rotates its token keeps the tab's work (its result, the controls held while it
// runs, the new address or token, a token shown); and an agent that writes the file open in the
// editor keeps its version.
// One scripted server is both the backend and two sites' drives; the agent's file is on a real
// rclone serve.
#include "dashboard_test_support.h"
#include "dav_servers.h"
#include "webdav_test_support.h"

#include "screens/zuno/zuno_connect_tab.h"
#include "services/locale_store.h"
#include "services/preferences_store.h"
#include "services/theme_store.h"

#include <toolkit/card.h>
#include <toolkit/chip.h>
#include <toolkit/label.h>
#include <toolkit/progress.h>
#include <toolkit/tabs.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

constexpr int wait = 15000;
const QString token = u"drive-token-1234567890"_s;
const QString newToken = u"drive-token-rotated-0987654321"_s;

QByteArray entry(const QByteArray &href, bool folder)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>"
           + (folder ? QByteArray("<D:collection/>") : QByteArray())
           + "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

QByteArray readDisk(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ScriptedResponse json(const QJsonObject &object, int delayMs = 0)
{
    ScriptedResponse r = ScriptedResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    r.delayMs = delayMs;
    return r;
}

QString method(const RecordedRequest &request)
{
    for (const auto &[key, value] : request.queryItems()) {
        if (key == u"_method")
            return value;
    }
    return {};
}

bool asksRotation(const RecordedRequest &request)
{
    for (const auto &[key, value] : request.formFields()) {
        if (key == u"rotate" && value == u"1")
            return true;
    }
    return false;
}

} // namespace

class TestDashboardLifecycle : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _server;
    DavServer _dav{DavServer::Kind::Rclone};
    std::unique_ptr<VantryApp> _app;
    int _planAnswers = 0;
    bool _holdFirstSite = false; // the first site's plan and quota answers wait for releaseHeld()
    QString _siteName = u"atelier.vantry.site"_s;

    // Drives under "/a/" (the first site) and "/b/" (the second); the backend beside them.
    ScriptedResponse answer(const RecordedRequest &request)
    {
        const bool firstSite = request.target.startsWith("/a/");
        if (request.method == "PROPFIND" && request.body.contains("quota-used-bytes")) {
            ScriptedResponse r = WebDAVTest::multistatus(
                "<D:response><D:href>/</D:href><D:propstat><D:prop><D:quota-used-bytes>"
                + QByteArray(firstSite ? "111" : "222")
                + "</D:quota-used-bytes></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
            r.held = firstSite && _holdFirstSite;
            return r;
        }
        // Each drive's hrefs are absolute paths under its base URL, as a server's root would be.
        if (request.method == "PROPFIND" && request.header("depth") == "0")
            return WebDAVTest::multistatus(entry("/", true));
        if (request.method == "PROPFIND")
            return WebDAVTest::multistatus(entry("/", true) + entry(firstSite ? "/a.txt" : "/b.txt", false));
        if (request.path == u"/api/zuno/planStatus/json") {
            // The first answer is the first site's: retail, late. Later ones: brand, at once.
            const bool first = _planAnswers++ == 0;
            const QJsonObject plan{{u"plan"_s, first ? u"retail"_s : u"brand"_s},
                                   {u"storage_bytes"_s, first ? qint64(10737418240) : qint64(107374182400)}};
            ScriptedResponse r = json({{u"result"_s, u"ok"_s}, {u"feedback"_s, plan}});
            r.held = first && _holdFirstSite;
            return r;
        }
        if (method(request) == u"update_domain") {
            _siteName = _siteName.section(u'.', 0, 0) + u".vantry.shop"_s;
            // The move takes a moment: long enough to change the theme meanwhile.
            return json({{u"result"_s, u"ok"_s}, {u"domain"_s, _siteName}}, 1500);
        }
        if (method(request) == u"webdav_access") {
            // A rotation takes a moment too.
            const bool rotation = asksRotation(request);
            return json({{u"result"_s, u"ok"_s},
                         {u"feedback"_s, QJsonObject{{u"host"_s, QString(_server.baseUrl() + u"/a/"_s)},
                                                     {u"username"_s, _siteName},
                                                     {u"token"_s, rotation ? newToken : token}}}},
                        rotation ? 1500 : 0);
        }
        return ScriptedResponse::json(R"({"result":"ko","feedback":"unknown"})");
    }

    ZunoDashboardPageState *st() const { return state(*_app); }

    void connectTo(const QString &folder, const QString &user, const QString &label, const QString &pageId)
    {
        QVERIFY(TestSupport::runToEnd(
            WebDAVService::instance().connect(_server.baseUrl() + folder, user, token, label, pageId)));
    }

    void openTab(int index)
    {
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QVERIFY(navigation);
        QTest::mouseClick(navigation->destination(index), Qt::LeftButton);
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        setUpApplication();
        QVERIFY(_server.start());
        qputenv("VANTRY_API_HOST", _server.baseUrl().toUtf8());
        _server.setHandler([this](const RecordedRequest &r) { return answer(r); });
        writeDisk(_dav.dataDir() + u"/index.html"_s, "<html>hi</html>");
        QString error;
        QVERIFY2(_dav.start(u"atelier.vantry.site"_s, token, &error), qPrintable(error));
    }

    void init()
    {
        _preferences.openFresh();
        _planAnswers = 0;
        _holdFirstSite = false;
        _siteName = u"atelier.vantry.site"_s;
        connectTo(u"/a/"_s, _siteName, u"Atelier"_s, u"1"_s);
    }

    void cleanup()
    {
        _app.reset();
        settle();
    }

    // The first site's plan and quota answers arrive after the merchant switched to the second
    // site and its own answers are in: they change nothing.
    void lateAnswersForTheSiteBeforeAreDropped()
    {
        _holdFirstSite = true;
        _app = showApp();
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*_app), QStringList{u"a.txt"_s}, wait);
        // The first site's plan and quota are asked for (and held back).
        QTRY_COMPARE_WITH_TIMEOUT(_planAnswers, 1, wait);

        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoSwitchSite"_s), Qt::LeftButton);
        QTRY_COMPARE(_app->navigator()->routeCount(), 2);
        connectTo(u"/b/"_s, u"second.vantry.site"_s, u"Second"_s, u"2"_s);
        QVERIFY(_app->navigator()->pop(true));
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*_app), QStringList{u"b.txt"_s}, wait);
        QTRY_VERIFY_WITH_TIMEOUT(st()->_quota && st()->_plan, wait);
        QCOMPARE(st()->_quota->usedBytes(), 222);
        QCOMPARE(st()->_plan->plan, u"brand"_s);

        // The first site's answers arrive now and are read: the second site's figures stand.
        _server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(_server.openConnections(), 0, wait);
        settle();
        QCOMPARE(st()->_quota->usedBytes(), 222);
        QCOMPARE(st()->_planCode, u"brand"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoStorageFigures"_s)->text(), u"222.0 B / 100.0 GB"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoPlanBadge"_s)->text(), u"BRAND"_s);
    }

    // The merchant's AI agent writes the same file over WebDAV while it is open in the editor: the
    // save is refused, the agent's version stays, and the editor keeps the merchant's text.
    void saveAfterAnAgentsChangeIsRefused()
    {
        QVERIFY(TestSupport::runToEnd(
            WebDAVService::instance().connect(_dav.baseUrl(), u"atelier.vantry.site"_s, token, u"Atelier"_s, u"1"_s)));
        _app = showApp();
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*_app), QStringList{u"index.html"_s}, wait);
        QPlainTextEdit *editor = openEditor(_app.get(), u"index.html"_s);
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u"<p>mine</p>"_s);
        // The agent, over WebDAV with the same drive's credentials.
        TestSupport::runToEnd(WebDAVService::instance().uploadFile(u"/"_s, u"index.html"_s,
                                                                   QByteArray("<html>the agent's page</html>")));
        QTest::mouseClick(editorButton(_app.get(), u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(_app.get()),
                                  QStringList{u"This file was changed on the Cloud Drive after you opened it, so your "
                                              "text was not saved. Copy your changes, then close the editor and open "
                                              "the file again."_s},
                                  wait);
        QVERIFY(overlay(_app.get(), u"zunoEditor"_s));
        QCOMPARE(editor->toPlainText(), u"<html>hi</html><p>mine</p>"_s);
        QVERIFY(editorButton(_app.get(), u"zunoEditorSave"_s)->isEnabled());
        QCOMPARE(readDisk(_dav.dataDir() + u"/index.html"_s), QByteArray("<html>the agent's page</html>"));

        // Opened again, the agent's version is there to edit and save.
        QTest::mouseClick(editorButton(_app.get(), u"zunoEditorCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        editor = openEditor(_app.get(), u"index.html"_s);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), u"<html>the agent's page</html>"_s);
        editor->selectAll();
        QTest::keyClicks(editor, u"<html>hi</html>"_s);
        QTest::mouseClick(editorButton(_app.get(), u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s), wait);
        QTRY_COMPARE_WITH_TIMEOUT(readDisk(_dav.dataDir() + u"/index.html"_s), QByteArray("<html>hi</html>"), wait);
    }

    // The theme or the language changes while a move or a rotation runs: the same tab stays, holds
    // its controls, keeps the token shown, and reports the work with the new address or token on
    // screen.
    void changeDuringAMoveKeepsTheTab_data()
    {
        QTest::addColumn<bool>("language");
        QTest::addColumn<bool>("rotation");
        QTest::newRow("move, dark theme") << false << false;
        QTest::newRow("move, German") << true << false;
        QTest::newRow("rotation, dark theme") << false << true;
        QTest::newRow("rotation, German") << true << true;
    }
    void changeDuringAMoveKeepsTheTab()
    {
        QFETCH(bool, language);
        QFETCH(bool, rotation);
        _app = showApp();
        QTRY_VERIFY_WITH_TIMEOUT(st() && !st()->_loading, wait);
        openTab(1);
        QPointer<ZunoConnectTab> tab = _app->findChild<ZunoConnectTab *>();
        QVERIFY(tab);
        QTest::mouseClick(find<QWidget>(tab, u"zunoTokenEye"_s), Qt::LeftButton);
        settle();
        QCOMPARE(find<tk::Label>(tab, u"zunoTokenValue"_s)->fullText(), token);

        const QString dialogName = rotation ? u"zunoRotateDialog"_s : u"zunoMoveDialog"_s;
        if (rotation)
            QTest::mouseClick(find<QWidget>(tab, u"zunoGenerateNewToken"_s), Qt::LeftButton);
        else
            QTest::mouseClick(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.shop"_s), Qt::LeftButton);
        settle();
        auto *dialog = overlay<tk::Dialog>(_app.get(), dialogName);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QWidget *>(dialogName + u"Confirm"_s), Qt::LeftButton);
        settle();
        // What holds while the work runs: the chips during a move, the rotate button during a rotation.
        const auto held = [&] {
            return rotation ? !find<QWidget>(tab, u"zunoGenerateNewToken"_s)->isEnabled()
                            : !find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.online"_s)->isEnabled();
        };
        QVERIFY(held());

        if (language) {
            PreferencesStore::instance().setString(u"feed_locale"_s, u"de"_s);
            TestSupport::runToEnd(LocaleStore::instance().init());
        } else {
            PreferencesStore::instance().setInt(u"app_theme_mode"_s, 2);
            TestSupport::runToEnd(ThemeStore::instance().init());
        }
        settle();
        // The same tab, now in the new theme or language, with its work under way.
        QCOMPARE(_app->findChild<ZunoConnectTab *>(), tab.data());
        if (language)
            QCOMPARE(find<QAbstractButton>(tab, u"zunoVisitSite"_s)->text(), S(AppLocale(u"de")).get(u"zunoVisitSite"_s));
        else
            QCOMPARE(find<tk::Card>(tab, u"zunoSiteAddressCard"_s)->effectiveColor(), QColor::fromRgba(0xFF1E1E1E));
        QVERIFY(held());
        if (!rotation)
            QVERIFY(find<tk::LinearProgress>(tab, u"zunoMoveProgress"_s)->isVisibleTo(tab));
        QCOMPARE(find<tk::Label>(tab, u"zunoTokenValue"_s)->fullText(), token);

        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(_app.get()).isEmpty(), wait);
        const S texts(AppLocale(language ? u"de" : u"en"));
        QString done = texts.get(rotation ? u"zunoTokenGenerated"_s : u"zunoSiteMoved"_s);
        done.replace(u"{name}"_s, u"atelier.vantry.shop"_s);
        QCOMPARE(snackTexts(_app.get()), QStringList{done});
        QVERIFY(tab);
        QCOMPARE(find<tk::Label>(tab, u"zunoSiteAddressValue"_s)->fullText(),
                 rotation ? u"atelier.vantry.site"_s : u"atelier.vantry.shop"_s);
        QVERIFY(!held());
        QCOMPARE(find<tk::Label>(tab, u"zunoTokenValue"_s)->fullText(), rotation ? newToken : token);

        // Back to English and the light theme for what follows.
        PreferencesStore::instance().setString(u"feed_locale"_s, u"en"_s);
        TestSupport::runToEnd(LocaleStore::instance().init());
        PreferencesStore::instance().setInt(u"app_theme_mode"_s, 1);
        TestSupport::runToEnd(ThemeStore::instance().init());
    }
};

QTEST_MAIN(TestDashboardLifecycle)
#include "tst_dashboard_lifecycle.moc"

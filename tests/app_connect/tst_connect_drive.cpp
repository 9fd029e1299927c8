// The Connect tab's two backend roads with the real services, a scripted website plug-in and a
// real rclone serve webdav behind it: the move to another free subdomain (the drive reachable
// under its new name afterwards) and the token rotation (the new token works, the old one gets
// 401), and an agent reaching the drive with nothing but what it was given to copy.

#include "connect_test_support.h"
#include "dav_servers.h"
#include "test_http_server.h"

#include "screens/zuno/zuno_connect_tab.h"
#include "services/cloud_drive_service.h"

#include <toolkit/button.h>
#include <toolkit/chip.h>
#include <toolkit/progress.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ConnectTest;

namespace {

const QString pageId = u"42"_s;
const QString oldName = u"atelier.vantry.site"_s;
const QString newName = u"atelier.vantry.shop"_s;

QString newToken()
{
    QString token;
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate64(), 36);
    return token;
}

// Status of a depth-0 PROPFIND with these credentials, as any WebDAV client would send it.
int propfind(const QString &url, const QString &user, const QString &password)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    request.setRawHeader("Depth", "0");
    QNetworkReply *reply = manager.sendCustomRequest(request, "PROPFIND");
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(15000))
        return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

QString formField(const RecordedRequest &request, const QString &name)
{
    for (const auto &[key, value] : request.formFields()) {
        if (key == name)
            return value;
    }
    return u"<none>"_s;
}

QString methodOf(const RecordedRequest &request)
{
    for (const auto &[key, value] : request.queryItems()) {
        if (key == u"_method")
            return value;
    }
    return {};
}

} // namespace

class TestConnectDrive : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    std::unique_ptr<VantryApp> _app;
    std::unique_ptr<DavServer> _dav;
    QString _token;        // what the drive accepts now
    QString _siteName;     // the site's address on the backend
    QString _refusal;      // the backend refuses the domain update with this, when set
    bool _withhold = false; // the access answer carries no token

    // The website plug-in of a backend that keeps one site: a move renames it and issues a new
    // token, a rotation issues a new token; either restarts its drive with the new credentials.
    ScriptedResponse answer(const RecordedRequest &request)
    {
        const QString method = methodOf(request);
        if (method == u"update_domain") {
            if (!_refusal.isEmpty())
                return ScriptedResponse::json(QJsonDocument(QJsonObject{{u"result"_s, u"ko"_s}, {u"feedback"_s, _refusal}}).toJson());
            _siteName = _siteName.section(u'.', 0, 0) + u'.' + formField(request, u"domain_ext"_s);
            reissue();
            return ScriptedResponse::json(QJsonDocument(QJsonObject{{u"result"_s, u"ok"_s}, {u"domain"_s, _siteName}}).toJson());
        }
        if (method == u"webdav_access") {
            if (formField(request, u"rotate"_s) == u"1")
                reissue();
            QJsonObject access{{u"host"_s, _dav->baseUrl()}, {u"username"_s, _siteName}};
            if (!_withhold)
                access.insert(u"token"_s, _token);
            return ScriptedResponse::json(QJsonDocument(QJsonObject{{u"result"_s, u"ok"_s}, {u"feedback"_s, access}}).toJson());
        }
        return ScriptedResponse::json(R"({"result":"ko","feedback":"unknown method"})");
    }

    void reissue()
    {
        _token = newToken();
        QString error;
        QVERIFY2(_dav->start(_siteName, _token, &error), qPrintable(error));
    }

    // A site connected in the app with a token the drive accepts, and the tab on screen.
    ZunoConnectTab *connectSite()
    {
        _siteName = oldName;
        _refusal.clear();
        _withhold = false;
        _token = newToken();
        QString error;
        if (!_dav->start(_siteName, _token, &error))
            qFatal("rclone serve webdav did not start: %s", qPrintable(error));
        seedConnection({});
        TestSupport::secureValues().insert(CloudDriveService::tokenKey(pageId), _token);
        TestSupport::runToEnd(WebDAVService::instance().connect(_dav->baseUrl(), _siteName, _token, u"Atelier"_s, pageId));
        auto *tab = new ZunoConnectTab;
        host(*_app, tab);
        _api.clearRequests();
        return tab;
    }

    void confirmDialog(const QString &name, bool yes)
    {
        tk::Dialog *dialog = openDialog(_app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), name);
        click(dialog->findChild<QAbstractButton *>(name + (yes ? u"Confirm"_s : u"Cancel"_s)));
    }

    QStringList methods() const
    {
        QStringList out;
        for (const RecordedRequest &r : _api.requests())
            out << methodOf(r);
        return out;
    }

    bool savedTokenIs(const QString &token) const
    {
        return TestSupport::secureValues().value(CloudDriveService::tokenKey(pageId)) == token;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        setUpApplication();
        QVERIFY(_api.start());
        qputenv("VANTRY_API_HOST", _api.baseUrl().toUtf8());
        _api.setHandler([this](const RecordedRequest &r) { return answer(r); });
        _dav = std::make_unique<DavServer>(DavServer::Kind::Rclone);
        QFile index(_dav->dataDir() + u"/index.html"_s);
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("<h1>Atelier</h1>");
        index.close();
        _app = showApp();
    }

    void init() { messenger(*_app)->clear(); }

    void cleanupTestCase()
    {
        _app.reset();
        _dav.reset();
    }

    // Confirmed, the move renames the site, forgets the old token and connects again: the tab
    // shows the new address, the drive answers under it with the token now stored, and the old
    // name and token no longer open it.
    void move()
    {
        ZunoConnectTab *tab = connectSite();
        const QString oldToken = _token;
        click(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.shop"_s));
        confirmDialog(u"zunoMoveDialog"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 30000);
        QCOMPARE(currentSnack(*_app)->text(), u"Site moved to "_s + newName);
        QCOMPARE(currentSnack(*_app)->background(), QColor(0xFF16A34A));
        QCOMPARE(methods(), (QStringList{u"update_domain"_s, u"webdav_access"_s}));
        const RecordedRequest update = _api.requests().first();
        QCOMPARE(formField(update, u"pageId"_s), pageId);
        QCOMPARE(formField(update, u"domain"_s), QString());
        QCOMPARE(formField(update, u"is_custom"_s), u"0"_s);
        QCOMPARE(formField(update, u"domain_ext"_s), u"vantry.shop"_s);
        QCOMPARE(formField(_api.requests().last(), u"rotate"_s), u"<none>"_s);

        QCOMPARE(labelText(tab, u"zunoSiteAddressValue"_s), newName);
        QCOMPARE(labelText(tab, u"zunoUsernameValue"_s), newName);
        QVERIFY(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.shop"_s)->isChecked());
        QVERIFY(!findAny(tab, u"zunoMoveProgress"_s)->isVisibleTo(tab));
        QVERIFY(WebDAVService::instance().token() == _token);
        QCOMPARE(WebDAVService::instance().label().value_or(QString()), u"Atelier"_s);
        QVERIFY(savedTokenIs(_token));
        QVERIFY(oldToken != _token);

        const QList<WebDAVItem> items = TestSupport::runToEnd(WebDAVService::instance().listItems(u"/"_s));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name(), u"index.html"_s);
        QCOMPARE(propfind(_dav->baseUrl(), newName, _token), 207);
        QCOMPARE(propfind(_dav->baseUrl(), oldName, oldToken), 401);
    }

    // A refusal of the domain update shows the backend's text in red and changes nothing.
    void moveRefused()
    {
        ZunoConnectTab *tab = connectSite();
        const QString token = _token;
        _refusal = u"This subdomain is already taken"_s;
        click(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.online"_s));
        confirmDialog(u"zunoMoveDialog"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 30000);
        QCOMPARE(currentSnack(*_app)->text(), _refusal);
        QCOMPARE(currentSnack(*_app)->background(), QColor(0xFFDC2626));
        QCOMPARE(methods(), QStringList{u"update_domain"_s});
        QCOMPARE(labelText(tab, u"zunoSiteAddressValue"_s), oldName);
        QVERIFY(WebDAVService::instance().token() == token);
        QVERIFY(savedTokenIs(token));
        for (tk::Chip *chip : find(tab, u"zunoSubdomainChips"_s)->findChildren<tk::Chip *>()) {
            QVERIFY(chip->isEnabled());
            QCOMPARE(chip->isChecked(), chip->text() == u"vantry.site");
        }
    }

    // A move whose reconnection meets an access without a token: the site is moved and its saved
    // token gone, the previous connection stays, the merchant reads why in red, and a rotation
    // connects the site again.
    void moveThenNoToken()
    {
        ZunoConnectTab *tab = connectSite();
        _withhold = true;
        click(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.page"_s));
        confirmDialog(u"zunoMoveDialog"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 30000);
        QCOMPARE(currentSnack(*_app)->text(),
                 u"A Cloud Drive token already exists for atelier.vantry.page, but the server only keeps its hash and cannot show it again."_s);
        QCOMPARE(currentSnack(*_app)->background(), QColor(0xFFDC2626));
        QCOMPARE(labelText(tab, u"zunoSiteAddressValue"_s), oldName);
        QVERIFY(!TestSupport::secureValues().contains(CloudDriveService::tokenKey(pageId)));
        QVERIFY(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.page"_s)->isEnabled());

        _withhold = false;
        messenger(*_app)->clear();
        click(find<QAbstractButton>(tab, u"zunoGenerateNewToken"_s));
        confirmDialog(u"zunoRotateDialog"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 30000);
        QCOMPARE(currentSnack(*_app)->text(), u"New token generated"_s);
        QCOMPARE(labelText(tab, u"zunoSiteAddressValue"_s), u"atelier.vantry.page"_s);
        QCOMPARE(propfind(_dav->baseUrl(), u"atelier.vantry.page"_s, _token), 207);
    }

    // A rotation asks for the drive's address first (checked before any token changes), then for
    // a new token, connects with it and shows it in clear; the drive then accepts the new token
    // and answers the old one with 401.
    void rotate()
    {
        ZunoConnectTab *tab = connectSite();
        const QString oldToken = _token;
        auto *button = find<tk::Button>(tab, u"zunoGenerateNewToken"_s);
        click(button);
        confirmDialog(u"zunoRotateDialog"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 30000);
        QCOMPARE(currentSnack(*_app)->text(), u"New token generated"_s);
        QCOMPARE(currentSnack(*_app)->background(), QColor(0xFF16A34A));
        QCOMPARE(methods(), (QStringList{u"webdav_access"_s, u"webdav_access"_s}));
        QCOMPARE(formField(_api.requests().first(), u"rotate"_s), u"<none>"_s);
        QCOMPARE(formField(_api.requests().last(), u"rotate"_s), u"1"_s);
        QVERIFY(button->isEnabled());
        QVERIFY(!button->isLoading());

        QVERIFY(oldToken != _token);
        QVERIFY(labelText(tab, u"zunoTokenValue"_s) == _token);
        QVERIFY(WebDAVService::instance().token() == _token);
        QVERIFY(savedTokenIs(_token));
        QCOMPARE(propfind(_dav->baseUrl(), oldName, _token), 207);
        QCOMPARE(propfind(_dav->baseUrl(), oldName, oldToken), 401);
    }

    // With nothing but what the tab copies, an agent reaches the drive: the endpoint, user and
    // token from the copy buttons, and the same user and token in the copied instructions.
    void agentReachesTheDrive()
    {
        ZunoConnectTab *tab = connectSite();
        const auto copied = [&](const QString &field) {
            click(find<QAbstractButton>(tab, field + u"Copy"_s));
            return QGuiApplication::clipboard()->text();
        };
        const QString endpoint = copied(u"zunoEndpoint"_s);
        const QString user = copied(u"zunoUsername"_s);
        const QString token = copied(u"zunoToken"_s);
        QCOMPARE(endpoint, _dav->baseUrl());
        QCOMPARE(propfind(endpoint, user, token), 207);

        click(find<QAbstractButton>(tab, u"zunoCopyInstructions"_s));
        const QString prompt = QGuiApplication::clipboard()->text();
        const auto line = [&prompt](const QString &name) {
            const QRegularExpression re(u"^- "_s + QRegularExpression::escape(name) + u": (.*)$"_s,
                                        QRegularExpression::MultilineOption);
            return re.match(prompt).captured(1);
        };
        QCOMPARE(line(u"Username"_s), user);
        QVERIFY(line(u"Secret token"_s) == token);
        QCOMPARE(line(u"Remote folder"_s), u"sites/"_s + user + u'/');
        QCOMPARE(propfind(endpoint, line(u"Username"_s), line(u"Secret token"_s)), 207);
    }

    // While a move runs its chips are off and its progress shows; a rotation can start meanwhile.
    void moveInProgress()
    {
        ZunoConnectTab *tab = connectSite();
        _api.setHandler([this](const RecordedRequest &r) {
            ScriptedResponse response = answer(r);
            response.delayMs = 800;
            return response;
        });
        click(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.store"_s));
        confirmDialog(u"zunoMoveDialog"_s, true);
        QTRY_VERIFY(findAny(tab, u"zunoMoveProgress"_s)->isVisibleTo(tab));
        for (tk::Chip *chip : find(tab, u"zunoSubdomainChips"_s)->findChildren<tk::Chip *>())
            QVERIFY(!chip->isEnabled());
        QVERIFY(find<QAbstractButton>(tab, u"zunoGenerateNewToken"_s)->isEnabled());
        QVERIFY(find<QAbstractButton>(tab, u"zunoVisitSite"_s)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 30000);
        QCOMPARE(currentSnack(*_app)->text(), u"Site moved to atelier.vantry.store"_s);
        QVERIFY(!findAny(tab, u"zunoMoveProgress"_s)->isVisibleTo(tab));
        _api.setHandler([this](const RecordedRequest &r) { return answer(r); });
    }

    // Leaving the tab during a move drops its report, while the move itself runs to its end.
    void leftDuringTheMove()
    {
        ZunoConnectTab *tab = connectSite();
        _api.setHandler([this](const RecordedRequest &r) {
            ScriptedResponse response = answer(r);
            response.delayMs = 500;
            return response;
        });
        click(find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.shop"_s));
        confirmDialog(u"zunoMoveDialog"_s, true);
        QPointer<ZunoConnectTab> guard(tab);
        frameOf(*_app)->setBody(new QWidget);
        QTRY_VERIFY(!guard);
        QTRY_VERIFY_WITH_TIMEOUT(WebDAVService::instance().username() == newName, 30000);
        QTRY_VERIFY(savedTokenIs(_token));
        QTest::qWait(200);
        QVERIFY(!currentSnack(*_app));
        _api.setHandler([this](const RecordedRequest &r) { return answer(r); });
    }
};

QTEST_MAIN(TestConnectDrive)
#include "tst_connect_drive.moc"

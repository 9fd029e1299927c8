// The drive-token keeper's roads against a scripted backend and a scripted WebDAV server: which
// access requests go out, when the token is saved or forgotten, and what the caller gets.

#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "sites_test_support.h"
#include "scripted_backend.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include "services/api_exception.h"
#include "services/base_api_service.h"
#include "services/cloud_drive_service.h"
#include "services/preferences_store.h"
#include "services/webdav_service.h"

#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::runToEnd;
using TestSupport::secureValues;

namespace {

// The page every test uses; the token key derives from it, so "42" gives zuno_drive_token_42.
const QString pageId = u"42"_s;
// The username in every scripted access answer; connected or resolved credentials must carry it.
const QString user = u"shop.vantry.site"_s;
// Kept distinct from an empty text, so a table can tell "nothing stored" apart from "an empty text
// stored".
const QString noToken = u"<none>"_s; // a table's "nothing stored"

// An access answer; "HOST" stands for the WebDAV server's address.
QByteArray withToken(const QByteArray &token)
{
    // An ok answer with status "issued" and the given token; "HOST" is filled in later by
    // scriptAccess.
    return R"({"result":"ok","host":"HOST","feedback":{"username":"shop.vantry.site","token":")" + token
        + R"(","path":"/","status":"issued"}})";
}
// An ok answer with status "active" and no token field at all.
const QByteArray withoutToken = R"({"result":"ok","host":"HOST","feedback":{"username":"shop.vantry.site","status":"active"}})";
// A refusal whose whole feedback is needs_domain.
const QByteArray needsDomain = R"({"result":"ko","feedback":"needs_domain"})";

// What a call ended with, as one comparable text.
template<typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    // Each exception kind gets its own prefix, so a row's expected outcome names both the kind and
    // the message. A CloudDriveException renders its failure as text, as in
    // "CloudDriveFailure.needsRotation: …".
    try {
        TestSupport::runToEnd(std::move(task));
    } catch (const CloudDriveException &e) {
        return toString(e.failure()) + u": "_s + e.message();
    } catch (const WebDAVException &e) {
        return u"WebDAVException: "_s + e.message();
    } catch (const ApiException &e) {
        return u"ApiException: "_s + e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
    return u"ok"_s;
}

// The full texts outcomeOf gives for the two named failures, used by several rows.
const QString rotationMessage = u"CloudDriveFailure.needsRotation: A Cloud Drive token already exists for shop.vantry.site, "
                                "but the server only keeps its hash and cannot show it again."_s;
const QString domainMessage = u"CloudDriveFailure.needsDomain: This touchpoint has no domain yet. Connect a domain first: "
                              "the Cloud Drive is the site folder, and without a domain there is none."_s;

} // namespace

// Drives the service against the scripted backend, which answers access requests from a queue, and
// a second test HTTP server answering WebDAV. The WebDAV handler records each credential test, and
// init() resets both sides and logs the WebDAV service out before each test.
class TestCloudDriveService : public QObject
{
    Q_OBJECT

private:
    ScriptedBackend _backend;
    // References into the backend's own members, so its reset() also reaches them.
    TestSupport::TemporaryPreferences &_preferences = _backend.preferences;
    TestHttpServer &_api = _backend.api;
    TestHttpServer _dav;
    QString _downUrl;         // an address where nothing listens
    QString _davAccepts;      // the one password the WebDAV server takes
    QStringList _propfinds;   // the password of each credential test
    QList<bool> _storedAtTest; // whether a drive token was stored when each test arrived

    // Answers the access requests in order; an answer's "HOST" becomes hostUrl.
    void scriptAccess(const QList<QByteArray> &answers, const QString &hostUrl)
    {
        // answer is taken by value, so replace() edits a copy and the caller's list stays intact.
        // Answers are queued in order, one per access request.
        for (QByteArray answer : answers)
            _api.enqueue(ScriptedResponse::json(answer.replace("HOST", hostUrl.toUtf8())));
    }

    // "-" for an access without rotation, "r" for one with it, per request.
    QStringList accessRequests() const
    {
        // Starts at "-", becomes "r" when the second field is rotate=1, and "?" overrides both
        // when the first field is not pageId=42 or there are more than two fields. For example,
        // pageId=42 with rotate=1 gives "r".
        QStringList out;
        for (const RecordedRequest &request : _api.requests()) {
            const auto form = request.formFields();
            QString mark = u"-"_s;
            if (form.size() == 2 && form[1] == std::pair{u"rotate"_s, u"1"_s})
                mark = u"r"_s;
            if (form.isEmpty() || form[0] != std::pair{u"pageId"_s, pageId} || form.size() > 2)
                mark = u"?"_s;
            out << mark;
        }
        return out;
    }

    // Reads the secure map directly; noToken when the key is absent.
    QString storedToken() const { return secureValues().value(CloudDriveService::tokenKey(pageId), noToken); }

    void seedToken(const QString &saved)
    {
        // Every value except noToken is stored, including an empty text.
        if (saved != noToken)
            secureValues().insert(CloudDriveService::tokenKey(pageId), saved);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_backend.start());
        QVERIFY(_dav.start());
        // Listening on port 0 gets a free port from the system. The port is recorded and the probe
        // is closed, so connections to that address are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        _downUrl = u"http://127.0.0.1:%1/"_s.arg(probe.serverPort());
        probe.close();

        _dav.setHandler([this](const RecordedRequest &request) {
            const QByteArray auth = request.header("Authorization");
            // mid(6) skips the "Basic " prefix. The rest is base64-decoded and the text after the
            // colon is the password. For example, base64 of "shop.vantry.site:T1" yields T1.
            const QString password = QString::fromUtf8(QByteArray::fromBase64(auth.mid(6))).section(u':', 1);
            _propfinds << password;
            // Records whether a token was already in secure storage when this request arrived;
            // connectSavesOnlyAfterTheTest checks it.
            _storedAtTest << secureValues().contains(CloudDriveService::tokenKey(pageId));
            // Only a PROPFIND with the accepted password gets 207 with an empty multistatus; every
            // other request gets 401.
            if (request.method == "PROPFIND" && password == _davAccepts)
                return ScriptedResponse::text("<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"/>", 207,
                                              "application/xml");
            return ScriptedResponse::text("", 401);
        });
    }

    void init()
    {
        _backend.reset();
        // Logging out makes every test start unconnected, so isConnected() checks later reflect
        // only this test's calls.
        runToEnd(WebDAVService::instance().logout());
        // Shorter timeouts bound how long a test against an unreachable address can take.
        WebDAVService::instance().setTimeoutsForTesting(5000ms, 5000ms);
        _propfinds.clear();
        _storedAtTest.clear();
    }

    void failureTexts()
    {
        QCOMPARE(toString(CloudDriveFailure::needsDomain), u"CloudDriveFailure.needsDomain"_s);
        QCOMPARE(toString(CloudDriveFailure::needsRotation), u"CloudDriveFailure.needsRotation"_s);
        QCOMPARE(toString(CloudDriveFailure::error), u"CloudDriveFailure.error"_s);
        const CloudDriveException e(CloudDriveFailure::error, u"Page not found"_s);
        QCOMPARE(QString::fromUtf8(e.what()), u"Page not found"_s);
        QCOMPARE(CloudDriveService::tokenKey(u"42"_s), u"zuno_drive_token_42"_s);
    }

    // Each row gives the token stored beforehand, whether to rotate, and the access answers in
    // order. It also sets whether the host points at the dead address and which password the
    // WebDAV server takes. The expected results are the outcome, the access marks, the passwords
    // tested and the token stored afterwards.
    void connectRoads_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<bool>("davDown");
        QTest::addColumn<QString>("davAccepts");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("tested");
        QTest::addColumn<QString>("stored");

        QTest::newRow("no token: the issued one is tested, then saved")
            << noToken << false << QList<QByteArray>{withToken("T1")} << false << u"T1"_s << u"ok"_s
            << QStringList{u"-"_s} << QStringList{u"T1"_s} << u"T1"_s;
        QTest::newRow("a stored empty text counts as no token")
            << QString() << false << QList<QByteArray>{withToken("T1")} << false << u"T1"_s << u"ok"_s
            << QStringList{u"-"_s} << QStringList{u"T1"_s} << u"T1"_s;
        QTest::newRow("saved token taken: one access for the address, token kept")
            << u"S"_s << false << QList<QByteArray>{withoutToken} << false << u"S"_s << u"ok"_s << QStringList{u"-"_s}
            << QStringList{u"S"_s} << u"S"_s;
        // The first access only yields the address; S fails its test and is forgotten. The second
        // access brings no token either, so the result is needsRotation.
        QTest::newRow("saved token rejected: forgotten, asked anew, needs rotation")
            << u"S"_s << false << QList<QByteArray>{withoutToken, withoutToken} << false << u"other"_s << rotationMessage
            << QStringList{u"-"_s, u"-"_s} << QStringList{u"S"_s} << noToken;
        QTest::newRow("saved token rejected: the fresh token works")
            << u"S"_s << false << QList<QByteArray>{withoutToken, withToken("T2")} << false << u"T2"_s << u"ok"_s
            << QStringList{u"-"_s, u"-"_s} << QStringList{u"S"_s, u"T2"_s} << u"T2"_s;
        // Nothing answers, so no test is recorded, yet the saved token is forgotten just as after
        // a rejection.
        QTest::newRow("saved token, server unreachable: forgotten as well")
            << u"S"_s << false << QList<QByteArray>{withoutToken, withoutToken} << true << u"S"_s << rotationMessage
            << QStringList{u"-"_s, u"-"_s} << QStringList{} << noToken;
        // With rotation, the first access only yields the address and the second, marked "r",
        // issues T3. Only T3 is tested.
        QTest::newRow("rotation: the address first, the saved token is not even tried")
            << u"S"_s << true << QList<QByteArray>{withoutToken, withToken("T3")} << false << u"T3"_s << u"ok"_s
            << QStringList{u"-"_s, u"r"_s} << QStringList{u"T3"_s} << u"T3"_s;
        QTest::newRow("an issued token that fails its test is not saved")
            << noToken << false << QList<QByteArray>{withToken("T1")} << false << u"other"_s
            << u"WebDAVException: Cloud Drive rejected these credentials. Generate a new token and try again."_s
            << QStringList{u"-"_s} << QStringList{u"T1"_s} << noToken;
        QTest::newRow("no token, no token in the answer: needs rotation")
            << noToken << false << QList<QByteArray>{withoutToken} << false << u"S"_s << rotationMessage
            << QStringList{u"-"_s} << QStringList{} << noToken;
        QTest::newRow("no token, needs_domain") << noToken << false << QList<QByteArray>{needsDomain} << false << u"S"_s
                                                << domainMessage << QStringList{u"-"_s} << QStringList{} << noToken;
        // A rotation refusal whose text merely contains needs_domain still maps to needsDomain,
        // and the saved token stays.
        QTest::newRow("rotation refused with a text holding needs_domain")
            << u"S"_s << true
            << QList<QByteArray>{withoutToken, R"x({"result":"ko","feedback":"error: needs_domain (site 42)"})x"} << false
            << u"S"_s << domainMessage << QStringList{u"-"_s, u"r"_s} << QStringList{} << u"S"_s;
        // Without rotation, the same refusal with a saved token is passed on as a plain
        // ApiException.
        QTest::newRow("needs_domain while a token is saved: the backend's refusal as it is")
            << u"S"_s << false << QList<QByteArray>{needsDomain} << false << u"S"_s << u"ApiException: needs_domain"_s
            << QStringList{u"-"_s} << QStringList{} << u"S"_s;
        QTest::newRow("another refusal without a token: error with its text")
            << noToken << false << QList<QByteArray>{R"({"result":"ko","feedback":"Page not found"})"} << false << u"S"_s
            << u"CloudDriveFailure.error: Page not found"_s << QStringList{u"-"_s} << QStringList{} << noToken;
        // The answer has no host, so the service reports webdav_unavailable and tests nothing.
        QTest::newRow("an answer without host: error webdav_unavailable")
            << noToken << false << QList<QByteArray>{R"({"result":"ok","feedback":{"token":"T"}})"} << false << u"T"_s
            << u"CloudDriveFailure.error: webdav_unavailable"_s << QStringList{u"-"_s} << QStringList{} << noToken;
    }

    void connectRoads()
    {
        QFETCH(QString, saved);
        QFETCH(bool, rotate);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(bool, davDown);
        QFETCH(QString, davAccepts);
        QFETCH(QString, outcome);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, tested);
        QFETCH(QString, stored);

        seedToken(saved);
        _davAccepts = davAccepts;
        // davDown points every answer's host at the dead address instead of the WebDAV server.
        scriptAccess(answers, davDown ? _downUrl : _dav.url(u"/dav/"_s).toString());

        QCOMPARE(outcomeOf(CloudDriveService::connect(u"My Shop"_s, pageId, rotate)), outcome);
        QCOMPARE(accessRequests(), requests);
        QCOMPARE(_propfinds, tested);
        QCOMPARE(storedToken(), stored);

        WebDAVService &dav = WebDAVService::instance();
        // On success the service holds the server's address, the user, the stored token, the page
        // and the label. On any failure it stays unconnected, since init() logged it out.
        if (outcome == u"ok"_s) {
            QCOMPARE(dav.host(), std::optional<QString>(_dav.url(u"/dav/"_s).toString()));
            QCOMPARE(dav.username(), std::optional<QString>(user));
            QCOMPARE(dav.token(), std::optional<QString>(stored));
            QCOMPARE(dav.pageId(), std::optional<QString>(pageId));
            QCOMPARE(dav.label(), std::optional<QString>(u"My Shop"_s));
        } else {
            QVERIFY(!dav.isConnected());
        }
    }

    // An address outside the rule (https, plain http to this machine only) is refused before any
    // token is tested or rotated, and a refusal of the address never forgets a token: the
    // backend shows an issued one only once, so it is kept.
    void addressRefusedFirst_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("stored");

        // A plain http address that is not this machine, so the address rule refuses it.
        const QByteArray refused = "http://dav.example.com/dav/";
        // Fills in the host while building the row, so scriptAccess later finds no "HOST" left to
        // replace.
        auto at = [](QByteArray answer, const QByteArray &host) { return answer.replace("HOST", host); };
        QTest::newRow("saved token: kept, never tested")
            << u"S"_s << false << QList<QByteArray>{at(withoutToken, refused)} << QStringList{u"-"_s} << u"S"_s;
        QTest::newRow("rotation: refused before the token is replaced")
            << u"S"_s << true << QList<QByteArray>{at(withoutToken, refused)} << QStringList{u"-"_s} << u"S"_s;
        QTest::newRow("no token: the issued one is kept, never tested")
            << noToken << false << QList<QByteArray>{at(withToken("T1"), refused)} << QStringList{u"-"_s} << u"T1"_s;
        QTest::newRow("rotation: the new token comes with a refused address, and is kept")
            << u"S"_s << true << QList<QByteArray>{withoutToken, at(withToken("T3"), refused)}
            << QStringList{u"-"_s, u"r"_s} << u"T3"_s;
    }

    void addressRefusedFirst()
    {
        QFETCH(QString, saved);
        QFETCH(bool, rotate);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QStringList, requests);
        QFETCH(QString, stored);

        seedToken(saved);
        _davAccepts = u"S"_s;
        scriptAccess(answers, _dav.url(u"/dav/"_s).toString());
        // The refusal text names the address, and no credential test runs in any row.
        QCOMPARE(outcomeOf(CloudDriveService::connect(u"My Shop"_s, pageId, rotate)),
                 u"WebDAVException: The Cloud Drive address must use https: http://dav.example.com/dav/"_s);
        QCOMPARE(accessRequests(), requests);
        QVERIFY(_propfinds.isEmpty());
        QCOMPARE(storedToken(), stored);
        QVERIFY(!WebDAVService::instance().isConnected());
    }

    void connectSavesOnlyAfterTheTest()
    {
        _davAccepts = u"T1"_s;
        scriptAccess({withToken("T1")}, _dav.url(u"/dav/"_s).toString());
        QCOMPARE(outcomeOf(CloudDriveService::connect(u"My Shop"_s, pageId)), u"ok"_s);
        // The one credential test arrived while nothing was stored yet, so the token is saved only
        // after it passed.
        QCOMPARE(_storedAtTest, QList<bool>{false});
        QCOMPARE(storedToken(), u"T1"_s);
    }

    void failedConnectKeepsThePreviousConnection()
    {
        _davAccepts = u"T1"_s;
        // Three answers: the first connect uses one, and the second uses two, one for the address
        // and one asking anew.
        scriptAccess({withToken("T1"), withoutToken, withoutToken}, _dav.url(u"/dav/"_s).toString());
        QCOMPARE(outcomeOf(CloudDriveService::connect(u"My Shop"_s, pageId)), u"ok"_s);
        _davAccepts = u"nothing"_s; // the server stops taking T1
        QCOMPARE(outcomeOf(CloudDriveService::connect(u"My Shop"_s, pageId)), rotationMessage);
        // The service keeps the earlier T1 connection, while the stored token is gone after the
        // failed test.
        QCOMPARE(WebDAVService::instance().token(), std::optional<QString>(u"T1"_s));
        QCOMPARE(storedToken(), noToken);
    }

    // Resolve never tests credentials. A saved token wins even over one in the answer. An issued
    // token is saved at once. A refusal with a saved token is passed on, and the token is kept.
    void resolveRoads_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("stored");

        QTest::newRow("saved token used untested") << u"S"_s << withoutToken << u"ok"_s << u"S"_s << u"S"_s;
        QTest::newRow("saved token even when the answer carries one") << u"S"_s << withToken("T9") << u"ok"_s << u"S"_s
                                                                       << u"S"_s;
        QTest::newRow("no token: the issued one is saved at once") << noToken << withToken("T1") << u"ok"_s << u"T1"_s
                                                                   << u"T1"_s;
        QTest::newRow("empty stored text: as no token") << QString() << withToken("T1") << u"ok"_s << u"T1"_s << u"T1"_s;
        QTest::newRow("no token anywhere: needs rotation") << noToken << withoutToken << rotationMessage << QString()
                                                           << noToken;
        QTest::newRow("no domain") << noToken << needsDomain << domainMessage << QString() << noToken;
        QTest::newRow("saved token, access refused: refusal as it is, token kept")
            << u"S"_s << QByteArray(R"({"result":"ko","feedback":"Drive offline"})") << u"ApiException: Drive offline"_s
            << QString() << u"S"_s;
    }

    void resolveRoads()
    {
        QFETCH(QString, saved);
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        QFETCH(QString, token);
        QFETCH(QString, stored);

        seedToken(saved);
        _davAccepts = u"nothing"_s; // resolve never tests, so a rejecting server changes nothing
        const QString host = _dav.url(u"/dav/"_s).toString();
        scriptAccess({answer}, host);

        std::optional<DriveCredentials> credentials;
        // The coroutine lambda is invoked at once and writes into credentials by reference.
        // runToEnd finishes it before credentials is read.
        const QString got = outcomeOf([](std::optional<DriveCredentials> &out) -> QCoro::Task<void> {
            out = co_await CloudDriveService::resolve(pageId);
        }(credentials));
        QCOMPARE(got, outcome);
        // Exactly one access request without rotation, whatever the row.
        QCOMPARE(accessRequests(), QStringList{u"-"_s});
        QVERIFY(_propfinds.isEmpty());
        QCOMPARE(storedToken(), stored);
        // Resolve only returns credentials; it never connects the WebDAV service.
        QVERIFY(!WebDAVService::instance().isConnected());
        if (outcome == u"ok"_s) {
            QVERIFY(credentials);
            QCOMPARE(credentials->pageId, pageId);
            QCOMPARE(credentials->url, host);
            QCOMPARE(credentials->user, user);
            QCOMPARE(credentials->token, token);
        }
    }

    void forgetAndSave()
    {
        // A second save overwrites the first, and forgetToken removes the entry, so savedToken
        // then yields an empty optional.
        runToEnd(CloudDriveService::_saveToken(pageId, u"A"_s));
        QCOMPARE(runToEnd(CloudDriveService::savedToken(pageId)), std::optional<QString>(u"A"_s));
        runToEnd(CloudDriveService::_saveToken(pageId, u"B"_s));
        QCOMPARE(storedToken(), u"B"_s);
        runToEnd(CloudDriveService::forgetToken(pageId));
        QCOMPARE(runToEnd(CloudDriveService::savedToken(pageId)), std::optional<QString>());
        QCOMPARE(storedToken(), noToken);
    }

    void legacyPlainTokenMoves()
    {
        // A token left in the plain preferences is returned by savedToken, moved into secure
        // storage and removed from the plain file.
        PreferencesStore::instance().setString(CloudDriveService::tokenKey(pageId), u"OLD"_s);
        QCOMPARE(runToEnd(CloudDriveService::savedToken(pageId)), std::optional<QString>(u"OLD"_s));
        QCOMPARE(storedToken(), u"OLD"_s);
        QVERIFY(!PreferencesStore::instance().containsKey(CloudDriveService::tokenKey(pageId)));
    }
};

// QTEST_GUILESS_MAIN: these tests create no widgets, only network servers and stores.
QTEST_GUILESS_MAIN(TestCloudDriveService)
#include "tst_cloud_drive_service.moc"

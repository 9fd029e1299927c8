// The site service against a scripted backend: request forms and the answer shapes it must read.

#include "in_memory_secure_storage.h"
#include "sites_test_support.h"
#include "run_task.h"
#include "scripted_backend.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include "models/errors.h"
#include "services/api_exception.h"
#include "services/base_api_service.h"
#include "services/session_manager.h"
#include "services/website_service.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::failureOf;
using TestSupport::runToEnd;

using Fields = QList<std::pair<QString, QString>>;

// Each test function and each data row starts from a reset scripted backend. Every check reads
// either the single recorded request or the service's reading of one scripted answer.
class TestWebsiteService : public QObject
{
    Q_OBJECT

private:
    ScriptedBackend _backend;
    // These references point into _backend, which must be declared above them because members are
    // initialised in declaration order.
    TestSupport::TemporaryPreferences &_preferences = _backend.preferences;
    TestHttpServer &_api = _backend.api;

    Fields lastForm() const { return _api.lastRequest().formFields(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The backend starts once for the whole run; init only resets it between rows.
        QVERIFY(_backend.start());
    }

    void init()
    {
        // The reset clears what earlier rows recorded, which lets requestForms expect exactly one
        // request.
        _backend.reset();
    }

    void uri()
    {
        // Plugin and method go into the query string together with _output=json, in that order,
        // after the backend's base URL.
        QCOMPARE(WebsiteService::_uri(u"webdav_access"_s).toString(),
                 _api.baseUrl() + u"/api.php?_plugin=website&_method=webdav_access&_output=json"_s);
    }

    void requestForms_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<Fields>("form");
        // The operation number selects a case of the switch in requestForms: 0 lists sites, 1 and
        // 2 fetch access without and with rotation, and 3 moves the domain.
        QTest::newRow("site list") << 0 << QByteArray("_plugin=website&_method=mypages&_output=json")
                                   << Fields{{u"page"_s, u"1"_s}, {u"per_page"_s, u"50"_s}};
        // Without rotation, only pageId is sent and the rotate field is left out entirely, rather
        // than being sent as 0.
        QTest::newRow("access without rotation: pageId only")
            << 1 << QByteArray("_plugin=website&_method=webdav_access&_output=json") << Fields{{u"pageId"_s, u"42"_s}};
        QTest::newRow("access with rotation")
            << 2 << QByteArray("_plugin=website&_method=webdav_access&_output=json")
            << Fields{{u"pageId"_s, u"42"_s}, {u"rotate"_s, u"1"_s}};
        // A move to a free subdomain sends an empty domain, is_custom 0 and the chosen extension.
        QTest::newRow("domain move")
            << 3 << QByteArray("_plugin=website&_method=update_domain&_output=json")
            << Fields{{u"pageId"_s, u"42"_s}, {u"domain"_s, QString()}, {u"is_custom"_s, u"0"_s},
                      {u"domain_ext"_s, u"vantry.shop"_s}};
    }

    void requestForms()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, query);
        QFETCH(Fields, form);
        // The saved session supplies the UID and LKEY headers checked below, here 7 and LK-secret.
        runToEnd(SessionManager::saveSession(7, u"LK-secret"_s));
        // One answer must satisfy all four operations: result ok, a host for the access reader,
        // and a non-empty top-level domain for the move.
        _api.setDefaultResponse(ScriptedResponse::json(R"({"result":"ok","host":"h","domain":"x.vantry.shop"})"));
        switch (operation) {
        case 0:
            runToEnd(WebsiteService::fetchTouchpoints());
            break;
        case 1:
            runToEnd(WebsiteService::fetchWebdavAccess(u"42"_s));
            break;
        case 2:
            runToEnd(WebsiteService::fetchWebdavAccess(u"42"_s, true));
            break;
        // default covers operation 3, the domain move.
        default:
            runToEnd(WebsiteService::updateFreeSubdomain(u"vantry.shop"_s, u"42"_s));
        }
        QCOMPARE(_api.requests().size(), 1);
        const RecordedRequest request = _api.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, u"/api.php"_s);
        // The raw query is compared as bytes, so both the parameter order and their encoding must
        // match.
        QCOMPARE(request.rawQuery, query);
        QCOMPARE(request.formFields(), form);
        QCOMPARE(request.header("UID"), QByteArray("7"));
        QCOMPARE(request.header("LKEY"), QByteArray("LK-secret"));
    }

    void touchpoints_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("failure");
        // One id is a text and the other a number. Both come back as texts, 1 and 2, so numeric
        // ids are converted.
        const QByteArray two = R"([{"id":"1","title":"A"},{"id":2,"title":"B"}])";
        QTest::newRow("pages at the top level") << 200 << QByteArray(R"({"result":"ok","pages":)" + two + "}")
                                                << QStringList{u"1"_s, u"2"_s} << QString();
        QTest::newRow("pages under feedback") << 200 << QByteArray(R"({"result":"ok","feedback":{"pages":)" + two + "}}")
                                              << QStringList{u"1"_s, u"2"_s} << QString();
        QTest::newRow("feedback is the array") << 200 << QByteArray(R"({"result":"ok","feedback":)" + two + "}")
                                               << QStringList{u"1"_s, u"2"_s} << QString();
        // When both are present, the top-level pages array is used and feedback is ignored.
        QTest::newRow("top-level pages win")
            << 200 << QByteArray(R"({"result":"ok","pages":[{"id":"9"}],"feedback":{"pages":)" + two + "}}")
            << QStringList{u"9"_s} << QString();
        // Entries that are not objects, and objects with an empty id, are dropped without failing
        // the list. Here only id 3 survives.
        QTest::newRow("numbers, texts and an empty id are skipped")
            << 200 << QByteArray(R"({"result":"ok","pages":[5,"x",{"id":""},{"id":"3","title":"C"}]})")
            << QStringList{u"3"_s} << QString();
        // A pages value that is not an array gives an empty list rather than a failure.
        QTest::newRow("pages is an object") << 200 << QByteArray(R"({"result":"ok","pages":{"id":"1"}})")
                                            << QStringList{} << QString();
        QTest::newRow("pages is a text") << 200 << QByteArray(R"({"result":"ok","pages":"none"})") << QStringList{}
                                         << QString();
        // A null pages value counts as absent, so the reader falls back to feedback.
        QTest::newRow("null pages fall back to feedback")
            << 200 << QByteArray(R"({"result":"ok","pages":null,"feedback":)" + two + "}")
            << QStringList{u"1"_s, u"2"_s} << QString();
        QTest::newRow("no site array at all") << 200 << QByteArray(R"({"result":"ok"})") << QStringList{} << QString();
        QTest::newRow("an answer that is no object") << 200 << QByteArray("[1,2]") << QStringList{} << QString();
        // A ko answer at status 200 fails with the feedback text as its message.
        QTest::newRow("ko at status 200: the client's refusal")
            << 200 << QByteArray(R"({"result":"ko","feedback":"Not signed in"})") << QStringList{} << u"Not signed in"_s;
        QTest::newRow("ko at another status with a text")
            << 500 << QByteArray(R"({"result":"ko","feedback":"Server down"})") << QStringList{} << u"Server down"_s;
        // At other statuses, feedback that is not a text, or an empty text, is replaced by Request
        // failed.
        QTest::newRow("ko at another status without a text")
            << 500 << QByteArray(R"({"result":"ko","feedback":{"code":3}})") << QStringList{} << u"Request failed"_s;
        QTest::newRow("ko at another status with an empty text")
            << 403 << QByteArray(R"({"result":"ko","feedback":""})") << QStringList{} << u"Request failed"_s;
        // A ko answer that still carries pages is read as a normal list instead of failing.
        QTest::newRow("ko still answered with pages") << 500 << QByteArray(R"({"result":"ko","pages":[{"id":"4"}]})")
                                                      << QStringList{u"4"_s} << QString();
    }

    void touchpoints()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        QFETCH(QString, failure);
        _api.setDefaultResponse(ScriptedResponse::json(body, status));
        // An empty failure column means the call must succeed. Otherwise the ApiException message
        // is compared.
        if (!failure.isEmpty()) {
            QCOMPARE(SitesTest::failureAs<ApiException>(WebsiteService::fetchTouchpoints()), failure);
            return;
        }
        QStringList got;
        for (const Page &page : runToEnd(WebsiteService::fetchTouchpoints()))
            got << page.id;
        QCOMPARE(got, ids);
    }

    void touchpointsReadPages()
    {
        // The id is also read from page_id and converted from a number, here 11 to the text 11.
        // Unknown fields such as rating are ignored.
        _api.setDefaultResponse(ScriptedResponse::json(
            R"({"result":"ok","pages":[{"page_id":11,"title":"Shop","domain":"shop.vantry.site","rating":4}]})"));
        const QList<Page> pages = runToEnd(WebsiteService::fetchTouchpoints());
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].id, u"11"_s);
        QCOMPARE(pages[0].title, u"Shop"_s);
        QCOMPARE(pages[0].domain, std::optional<QString>(u"shop.vantry.site"_s));
    }

    void touchpointsRefusedPage()
    {
        // A site that the record reader refuses fails the whole list.
        _api.setDefaultResponse(ScriptedResponse::json(R"({"result":"ok","pages":[{"id":"1"},{"id":"2","staff":"x"}]})"));
        // Unlike the skipped entries in touchpoints_data, a single object the record reader
        // refuses makes the whole call throw a TypeError instead of dropping that entry.
        QVERIFY(!SitesTest::failureAs<TypeError>(WebsiteService::fetchTouchpoints()).startsWith(u'('));
    }

    void notJson_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("site list") << 0;
        QTest::newRow("access") << 1;
        QTest::newRow("domain move") << 2;
    }

    void notJson()
    {
        QFETCH(int, operation);
        // An HTML body at status 200 must raise FormatError in all three operations, not be read
        // as an empty answer.
        _api.setDefaultResponse(ScriptedResponse::text("<html>maintenance</html>", 200));
        QString failure;
        if (operation == 0)
            failure = SitesTest::failureAs<FormatError>(WebsiteService::fetchTouchpoints());
        else if (operation == 1)
            failure = SitesTest::failureAs<FormatError>(WebsiteService::fetchWebdavAccess(u"1"_s));
        else
            failure = SitesTest::failureAs<FormatError>(WebsiteService::updateFreeSubdomain(u"vantry.shop"_s, u"1"_s));
        QVERIFY2(!failure.startsWith(u'('), qPrintable(failure));
    }

    void access_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("failure");
        QTest::newRow("host on top, user and token under feedback")
            << 200 << QByteArray(R"({"result":"ok","host":"dav-host","feedback":{"username":"a.vantry.site","token":"T1"}})")
            << u"dav-host"_s << u"a.vantry.site"_s << u"T1"_s << QString();
        // When feedback is an object with its own host, that host wins over the top-level one.
        QTest::newRow("feedback's host wins")
            << 200 << QByteArray(R"({"result":"ok","host":"dav-top","feedback":{"host":"dav-inner","username":"u"}})")
            << u"dav-inner"_s << u"u"_s << QString() << QString();
        // Fields may all sit at the top level. Extra fields such as path and status are read along
        // without changing the outcome.
        QTest::newRow("everything at the top level, path and status read along")
            << 200
            << QByteArray(R"({"result":"ok","host":"dav-host","username":"u","token":"T","path":"/","status":"active"})")
            << u"dav-host"_s << u"u"_s << u"T"_s << QString();
        // A missing token leaves token empty, which hasToken reports as no token issued.
        QTest::newRow("no token: none issued")
            << 200 << QByteArray(R"({"result":"ok","feedback":{"host":"dav-host","username":"u"}})") << u"dav-host"_s
            << u"u"_s << QString() << QString();
        QTest::newRow("null token and user")
            << 200 << QByteArray(R"({"result":"ok","host":"dav-host","username":null,"token":null})")
            << u"dav-host"_s << QString() << QString() << QString();
        // A numeric token is converted to its text, here 12345, while a null user or token gives
        // an empty text.
        QTest::newRow("a number as token") << 200 << QByteArray(R"({"result":"ok","host":"h","token":12345})") << u"h"_s
                                           << QString() << u"12345"_s << QString();
        // A feedback text at status 200, even with result ok, fails with that text as the message.
        QTest::newRow("needs_domain at status 200")
            << 200 << QByteArray(R"({"result":"ok","feedback":"needs_domain"})") << QString() << QString() << QString()
            << u"needs_domain"_s;
        // With no host at the top level or in feedback, or a null host, the call fails with
        // webdav_unavailable.
        QTest::newRow("feedback object and no host anywhere")
            << 200 << QByteArray(R"({"result":"ok","feedback":{"username":"u","token":"T"}})") << QString() << QString()
            << QString() << u"webdav_unavailable"_s;
        QTest::newRow("null host") << 200 << QByteArray(R"({"result":"ok","host":null})") << QString() << QString()
                                   << QString() << u"webdav_unavailable"_s;
        // A ko answer at another status fails with its feedback text even when a host is present.
        // Object feedback falls back to webdav_unavailable.
        QTest::newRow("ko at another status, with a host")
            << 503 << QByteArray(R"({"result":"ko","feedback":"Drive offline","host":"h"})") << QString() << QString()
            << QString() << u"Drive offline"_s;
        QTest::newRow("ko at another status, feedback an object")
            << 500 << QByteArray(R"({"result":"ko","feedback":{"host":"h"}})") << QString() << QString() << QString()
            << u"webdav_unavailable"_s;
        QTest::newRow("ko at status 200: the client's refusal")
            << 200 << QByteArray(R"({"result":"ko","feedback":"needs_domain"})") << QString() << QString() << QString()
            << u"needs_domain"_s;
        // An answer that is valid JSON but not an object fails with the fixed text Risposta
        // inattesa dal server.
        QTest::newRow("a JSON array") << 200 << QByteArray("[]") << QString() << QString() << QString()
                                      << u"Risposta inattesa dal server"_s;
        QTest::newRow("a JSON text") << 200 << QByteArray(R"("ok")") << QString() << QString() << QString()
                                     << u"Risposta inattesa dal server"_s;
    }

    void access()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, host);
        QFETCH(QString, username);
        QFETCH(QString, token);
        QFETCH(QString, failure);
        _api.setDefaultResponse(ScriptedResponse::json(body, status));
        if (!failure.isEmpty()) {
            QCOMPARE(SitesTest::failureAs<ApiException>(WebsiteService::fetchWebdavAccess(u"5"_s)), failure);
            return;
        }
        const WebdavAccess access = runToEnd(WebsiteService::fetchWebdavAccess(u"5"_s));
        QCOMPARE(access.host, host);
        QCOMPARE(access.username, username);
        QCOMPARE(access.token, token);
        // hasToken must agree with whether the token text is non-empty.
        QCOMPARE(access.hasToken(), !token.isEmpty());
    }

    void domainMove_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("failure");
        // Only a non-empty top-level domain counts as success, and it is returned as given.
        QTest::newRow("new domain") << 200 << QByteArray(R"({"result":"ok","domain":"shop.vantry.shop"})")
                                    << u"shop.vantry.shop"_s << QString();
        QTest::newRow("ko at another status with a text")
            << 409 << QByteArray(R"({"result":"ko","feedback":"Address taken"})") << QString() << u"Address taken"_s;
        // A ko answer without feedback text falls back to Domain update failed; at status 200 the
        // feedback text is used instead.
        QTest::newRow("ko without a text") << 500 << QByteArray(R"({"result":"ko"})") << QString()
                                           << u"Domain update failed"_s;
        QTest::newRow("ko at status 200") << 200 << QByteArray(R"({"result":"ko","feedback":"Not signed in"})")
                                          << QString() << u"Not signed in"_s;
        QTest::newRow("empty domain") << 200 << QByteArray(R"({"result":"ok","domain":""})") << QString()
                                      << u"Domain update failed"_s;
        // A domain found only under feedback is not read, so this answer fails like an empty
        // domain.
        QTest::newRow("no domain") << 200 << QByteArray(R"({"result":"ok","feedback":{"domain":"x.vantry.shop"}})")
                                   << QString() << u"Domain update failed"_s;
        QTest::newRow("a JSON array") << 200 << QByteArray(R"(["x.vantry.shop"])") << QString()
                                      << u"Risposta inattesa dal server"_s;
    }

    void domainMove()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, domain);
        QFETCH(QString, failure);
        _api.setDefaultResponse(ScriptedResponse::json(body, status));
        if (!failure.isEmpty()) {
            QCOMPARE(SitesTest::failureAs<ApiException>(WebsiteService::updateFreeSubdomain(u"vantry.shop"_s, u"5"_s)),
                     failure);
            return;
        }
        QCOMPARE(runToEnd(WebsiteService::updateFreeSubdomain(u"vantry.shop"_s, u"5"_s)), domain);
    }
};

QTEST_GUILESS_MAIN(TestWebsiteService)
#include "tst_website_service.moc"

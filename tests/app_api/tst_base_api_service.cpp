/*
 * Drives BaseApiService's static GET and POST helpers against a local TestHttpServer, then checks
 * what went over the wire and what came back. The areas covered are default and session headers,
 * form and query encoding, the POST failure envelope, answer size caps, total deadlines, transport
 * errors, refused addresses, header line breaks and redirects. Before every test, init() reopens
 * empty preferences, clears the secure values, resets the server's script and recording, and sets
 * both timeouts to 0 ms. After that reset, defaultDeadlines sees the built-in 12 s and 25 s. Each
 * request is a coroutine task run to completion with runToEnd, and the server's recorded requests
 * are inspected afterwards.
 */
#include "api_test_support.h"

#include "services/base_api_service.h"
#include "services/session_manager.h"

#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using TestSupport::runToEnd;

// Registers HttpHeaders with the meta-type system so that QTest::addColumn and QFETCH can store it
// in a data table.
Q_DECLARE_METATYPE(HttpHeaders)

namespace {

// What a request threw, as "HttpException: <message>" ("" when it completed).
QString failureOf(QCoro::Task<HttpResponse> task)
{
    // Runs the task to its end and hands back what it threw, or a null pointer when it completed
    // normally.
    const std::exception_ptr failure = TestSupport::exceptionOf(std::move(task));
    if (!failure)
        return QString();
    // Rethrowing sorts the failure by its dynamic type. The time-out handler comes first so that a
    // time-out keeps its own label even if it is also an HttpException. Any other std::exception
    // is tagged "other: " with its what() text.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpTimeoutException &e) {
        return u"HttpTimeoutException: "_s + e.message();
    } catch (const HttpException &e) {
        return u"HttpException: "_s + e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
}

} // namespace

// QtTest runs the private slots in declaration order, calling initTestCase() once and init()
// before each one; a slot ending in _data fills the rows for the slot of the same name.
class TestBaseApiService : public QObject
{
    Q_OBJECT

private:
    // Preferences in a temporary location, reopened empty by init() so that a session saved in one
    // test cannot reach the next.
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _server;

    QUrl url(const QString &pathAndQuery) const { return _server.url(pathAndQuery); }
    // Saves uid 42 and a login key containing '+', '/' and '='. requestHeaders expects these
    // characters to arrive in the LKEY header unchanged.
    void signIn() { runToEnd(SessionManager::saveSession(42, u"lk-secret+/="_s)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_server.start());
        // The session lives in the secure storage installed here, and init() empties it before
        // every test.
        TestSupport::installSecureStorage();
    }

    void init()
    {
        _preferences.openFresh();
        TestSupport::secureValues().clear();
        _server.reset();
        // Zero for both resets the deadlines; defaultDeadlines shows that the getters then report
        // 12 000 ms and 25 000 ms.
        BaseApiService::setTimeoutsForTesting(0ms, 0ms);
    }

    void defaultDeadlines()
    {
        QCOMPARE(BaseApiService::defaultGetTimeout, 12'000ms);
        QCOMPARE(BaseApiService::defaultPostTimeout, 25'000ms);
        QCOMPARE(BaseApiService::getTimeout(), 12'000ms);
        QCOMPARE(BaseApiService::postTimeout(), 25'000ms);
    }

    void defaultHeaders_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("referer");
        QTest::newRow("https with query") << "https://api.vantry.app/api/login/auth/json?_uid=1&_lkey=x"
                                          << "https://api.vantry.app/";
        QTest::newRow("port and path dropped") << "http://127.0.0.1:8080/a/b/c" << "http://127.0.0.1/";
        QTest::newRow("user info dropped") << "https://user:pw@Web.Example:444/p" << "https://web.example/";
    }

    void defaultHeaders()
    {
        QFETCH(QString, address);
        QFETCH(QString, referer);
        const HttpHeaders expected{{u"X-Requested-With"_s, u"XMLHttpRequest"_s},
                                   {u"Referer"_s, referer},
                                   {u"Content-Type"_s, u"application/x-www-form-urlencoded"_s}};
        // The whole header set is compared, so an extra or missing default header fails as well as
        // a wrong value.
        QCOMPARE(BaseApiService::getDefaultHeaders(QUrl(address)), expected);
    }

    // Which headers reach the server, for GET and POST, with and without a session.
    void requestHeaders_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<HttpHeaders>("extra");
        QTest::addColumn<QByteArray>("uid");  // "-" for absent
        QTest::addColumn<QByteArray>("lkey"); // "-" for absent
        QTest::addColumn<QByteArray>("requestedWith");

        const HttpHeaders none;
        QTest::newRow("GET signed out") << QByteArray("GET") << false << none << QByteArray("-") << QByteArray("-")
                                        << QByteArray("XMLHttpRequest");
        QTest::newRow("POST signed out") << QByteArray("POST") << false << none << QByteArray("-") << QByteArray("-")
                                         << QByteArray("XMLHttpRequest");
        QTest::newRow("GET signed in") << QByteArray("GET") << true << none << QByteArray("42")
                                       << QByteArray("lk-secret+/=") << QByteArray("XMLHttpRequest");
        QTest::newRow("POST signed in") << QByteArray("POST") << true << none << QByteArray("42")
                                        << QByteArray("lk-secret+/=") << QByteArray("XMLHttpRequest");
        // The caller passes "LKEY" and a lower-case "uid", yet the session values 42 and the
        // stored key win. Session headers therefore replace caller headers regardless of name
        // case.
        QTest::newRow("session beats caller LKEY and UID")
            << QByteArray("POST") << true
            << HttpHeaders{{u"LKEY"_s, u"caller"_s}, {u"uid"_s, u"9"_s}}
            << QByteArray("42") << QByteArray("lk-secret+/=") << QByteArray("XMLHttpRequest");
        // Without a session nothing overrides the caller, so its UID 7 goes through and no LKEY is
        // added.
        QTest::newRow("caller UID kept without session")
            << QByteArray("POST") << false << HttpHeaders{{u"UID"_s, u"7"_s}}
            << QByteArray("7") << QByteArray("-") << QByteArray("XMLHttpRequest");
        // A caller header replaces a default one even when its name differs in case; the count
        // check in requestHeaders makes sure only one copy is sent.
        QTest::newRow("caller replaces a default header")
            << QByteArray("POST") << false << HttpHeaders{{u"x-requested-with"_s, u"Other"_s}}
            << QByteArray("-") << QByteArray("-") << QByteArray("Other");
    }

    void requestHeaders()
    {
        QFETCH(QByteArray, verb);
        QFETCH(bool, signedIn);
        QFETCH(HttpHeaders, extra);
        QFETCH(QByteArray, uid);
        QFETCH(QByteArray, lkey);
        QFETCH(QByteArray, requestedWith);
        if (signedIn)
            signIn();
        _server.setDefaultResponse(ScriptedResponse::json(R"({"result":"ok"})"));

        const QUrl address = url(u"/api/x"_s);
        // Only POST takes extra headers, which is why every GET row passes none.
        const HttpResponse response = verb == "GET" ? runToEnd(BaseApiService::getRequest(address))
                                                    : runToEnd(BaseApiService::postRequest(address, {}, extra));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(_server.requests().size(), 1);
        const RecordedRequest request = _server.lastRequest();
        QCOMPARE(request.method, verb);
        QCOMPARE(request.header("X-Requested-With"), requestedWith);
        // The server's address carries a port, but the Referer drops it, so this value is the same
        // for every row.
        QCOMPARE(request.header("Referer"), QByteArray("http://127.0.0.1/"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Counting with a case-insensitive compare catches a default and a caller header sent side
        // by side under different spellings.
        int requestedWithCount = 0;
        for (const auto &header : request.headers)
            requestedWithCount += header.first.compare("X-Requested-With", Qt::CaseInsensitive) == 0;
        QCOMPARE(requestedWithCount, 1);
        // An absent header is mapped to "-" so that it can be compared with the row's marker.
        QCOMPARE(request.hasHeader("UID") ? request.header("UID") : QByteArray("-"), uid);
        QCOMPARE(request.hasHeader("LKEY") ? request.header("LKEY") : QByteArray("-"), lkey);
    }

    // Clearing the session between two calls removes UID and LKEY from the second request, so the
    // service reads the session on every request rather than keeping a copy.
    void sessionIsReadForEveryRequest()
    {
        _server.setDefaultResponse(ScriptedResponse::json("{}", 200));
        signIn();
        runToEnd(BaseApiService::getRequest(url(u"/a"_s)));
        QCOMPARE(_server.lastRequest().header("UID"), QByteArray("42"));
        runToEnd(SessionManager::clearSession());
        runToEnd(BaseApiService::postRequest(url(u"/a"_s), {}));
        QVERIFY(!_server.lastRequest().hasHeader("UID"));
        QVERIFY(!_server.lastRequest().hasHeader("LKEY"));
    }

    // Spaces become %20, not '+'. The characters '&', '=' and '+' are escaped, text is UTF-8
    // encoded ('€' → %E2%82%AC), keys keep their given order, an empty value still yields "name=",
    // and an empty form yields an empty body.
    void formBody_data()
    {
        QTest::addColumn<HttpForm>("form");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << HttpForm{} << QByteArray();
        QTest::newRow("order kept") << HttpForm{{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}}
                                    << QByteArray("b=2&a=1");
        QTest::newRow("reserved and UTF-8") << HttpForm{{u"k y"_s, u"a&b=c+d e€"_s}}
                                            << QByteArray("k%20y=a%26b%3Dc%2Bd%20e%E2%82%AC");
        QTest::newRow("empty value") << HttpForm{{u"name"_s, QString()}} << QByteArray("name=");
    }

    void formBody()
    {
        QFETCH(HttpForm, form);
        QFETCH(QByteArray, body);
        QCOMPARE(BaseApiService::encodeForm(form), body);
        // Besides the pure encoder, the body the server actually receives must be byte-identical,
        // and decoding it must give back the original pairs.
        _server.setDefaultResponse(ScriptedResponse::json("{}", 200));
        runToEnd(BaseApiService::postRequest(url(u"/form"_s), form));
        QCOMPARE(_server.lastRequest().body, body);
        QCOMPARE(_server.lastRequest().formFields(), form);
    }

    void queryBuilding()
    {
        // The value mixes '+', '&' and '='. Escaping them (e.g. '+' as %2B) keeps the server from
        // reading the '+' as a space or splitting the value into more parameters.
        const HttpForm query{{u"pageId"_s, u"7"_s}, {u"_lkey"_s, u"a+b&c=d"_s}};
        const QUrl address = BaseApiService::buildUrl(_server.baseUrl(), u"/api/q"_s, query);
        _server.setDefaultResponse(ScriptedResponse::json("{}", 200));
        runToEnd(BaseApiService::getRequest(address));
        QCOMPARE(_server.lastRequest().rawQuery, QByteArray("pageId=7&_lkey=a%2Bb%26c%3Dd"));
        QCOMPARE(_server.lastRequest().queryItems(), query);
        // Without query items, buildUrl leaves no '?' at all on the address.
        QVERIFY(!BaseApiService::buildUrl(_server.baseUrl(), u"/api/q"_s).hasQuery());
    }

    // The failure envelope of a POST, and everything that must not count as one.
    void postEnvelope_data()
    {
        // The expected behaviour across the rows: only status 200 whose body is a JSON object with
        // result exactly "ko" (lower case) throws ApiException. A string feedback is used as is,
        // even when empty. Missing or null feedback gives "An error occurred". An object is
        // rendered as compact JSON, and a number as its text. Every other answer comes back as a
        // plain response.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("message");

        QTest::newRow("ko with text") << 200 << QByteArray(R"({"result":"ko","feedback":"Wrong password"})") << true
                                      << "Wrong password";
        QTest::newRow("ko without feedback") << 200 << QByteArray(R"({"result":"ko"})") << true << "An error occurred";
        QTest::newRow("ko with null feedback") << 200 << QByteArray(R"({"result":"ko","feedback":null})") << true
                                               << "An error occurred";
        QTest::newRow("ko with empty feedback") << 200 << QByteArray(R"({"result":"ko","feedback":""})") << true << "";
        QTest::newRow("ko with object feedback") << 200 << QByteArray(R"({"result":"ko","feedback":{"code":3,"why":"x"}})")
                                                 << true << R"({"code":3,"why":"x"})";
        QTest::newRow("ko with number feedback") << 200 << QByteArray(R"({"result":"ko","feedback":12})") << true << "12";
        QTest::newRow("ko in capitals") << 200 << QByteArray(R"({"result":"KO","feedback":"x"})") << false << "";
        QTest::newRow("ok") << 200 << QByteArray(R"({"result":"ok","feedback":"fine"})") << false << "";
        QTest::newRow("no result") << 200 << QByteArray(R"({"feedback":"x"})") << false << "";
        QTest::newRow("html") << 200 << QByteArray("<html><body>ko</body></html>") << false << "";
        QTest::newRow("array") << 200 << QByteArray(R"([{"result":"ko"}])") << false << "";
        QTest::newRow("bare text") << 200 << QByteArray(R"("ko")") << false << "";
        QTest::newRow("empty body") << 200 << QByteArray() << false << "";
        QTest::newRow("status 500 with ko") << 500 << QByteArray(R"({"result":"ko","feedback":"boom"})") << false << "";
        QTest::newRow("status 201 with ko") << 201 << QByteArray(R"({"result":"ko","feedback":"boom"})") << false << "";
        // A 4 MiB feedback is still under the answer cap, so the whole text must reach the
        // exception message.
        const QByteArray huge(4 * 1024 * 1024, 'z');
        QTest::newRow("huge feedback") << 200 << QByteArray(R"({"result":"ko","feedback":")" + huge + R"("})") << true
                                       << QString::fromLatin1(huge);
    }

    void postEnvelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, throws);
        QFETCH(QString, message);
        _server.setDefaultResponse(ScriptedResponse::json(body, status));
        try {
            const HttpResponse response = runToEnd(BaseApiService::postRequest(url(u"/p"_s), {}));
            // Getting here means the request returned normally, which is only allowed for rows
            // that do not throw.
            QVERIFY2(!throws, "expected ApiException");
            QCOMPARE(response.statusCode, status);
            QCOMPARE(response.body, body);
        } catch (const ApiException &e) {
            QVERIFY2(throws, "unexpected ApiException");
            QCOMPARE(e.message(), message);
            // what() must carry the same text as message(), encoded in UTF-8.
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    // Even a 200 "ko" envelope is returned to a GET caller untouched; only POST turns it into an
    // exception.
    void getNeverThrowsTheEnvelope()
    {
        const QByteArray body = R"({"result":"ko","feedback":"nope"})";
        _server.setDefaultResponse(ScriptedResponse::json(body, 200));
        const HttpResponse response = runToEnd(BaseApiService::getRequest(url(u"/g"_s)));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body, body);
    }

    // For both verbs, HTTP error statuses are ordinary answers whose status and body reach the
    // caller rather than becoming exceptions.
    void httpErrorsAreAnswers_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        // Two verbs times five statuses gives ten rows, named like "GET 404".
        for (const char *verb : {"GET", "POST"})
            for (int status : {400, 401, 404, 500, 503})
                QTest::addRow("%s %d", verb, status) << QByteArray(verb) << status;
    }

    void httpErrorsAreAnswers()
    {
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        _server.setDefaultResponse(ScriptedResponse::text("<h1>error</h1>", status));
        const QUrl address = url(u"/e"_s);
        const HttpResponse response = verb == "GET" ? runToEnd(BaseApiService::getRequest(address))
                                                    : runToEnd(BaseApiService::postRequest(address, {}));
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.body, QByteArray("<h1>error</h1>"));
    }

    void hugeAnswerArrivesWhole()
    {
        // 16 MiB stays below the answer cap. Changing only the last byte makes a truncated or
        // shifted body fail the comparison.
        QByteArray body(16 * 1024 * 1024, 'a');
        body[body.size() - 1] = 'Z';
        _server.setDefaultResponse(ScriptedResponse::text(body, 200, "application/octet-stream"));
        const HttpResponse response = runToEnd(BaseApiService::getRequest(url(u"/big"_s)));
        QCOMPARE(response.body.size(), body.size());
        QVERIFY(response.body == body);
    }

    // Memory on a peer's word: never more than the cap, whatever the head says or the peer sends.
    void answerSizeIsCapped_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("announced"); // negative: no Content-Length, the body ends at close
        // The first row announces 2 GiB but sends only 4 bytes, so the announced length alone must
        // cause the failure. The second row streams twice the cap with no length. The third row
        // sends one byte past the cap with a matching length.
        const qint64 cap = BaseApiService::maxAnswerBytes;
        QTest::newRow("2 GiB announced, 4 bytes sent") << qint64(4) << (qint64(2) << 30);
        QTest::newRow("streamed past the cap, no length") << 2 * cap << qint64(-1);
        QTest::newRow("one byte past the cap, honest length") << cap + 1 << cap + 1;
    }

    void answerSizeIsCapped()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, announced);
        _server.setDefaultResponse(ScriptedResponse::stream(QByteArray(1 << 16, '7'), sent, announced));
        const QString failure = failureOf(BaseApiService::getRequest(url(u"/huge"_s)));
        // All three rows fail with the same HttpException text.
        QCOMPARE(failure, u"HttpException: The answer is larger than 32 MiB."_s);

        // Exactly the cap still arrives whole.
        _server.setDefaultResponse(ScriptedResponse::stream(QByteArray(1 << 16, '7'), BaseApiService::maxAnswerBytes, -1));
        // The cap is inclusive: exactly maxAnswerBytes arrives whole, while the third row above
        // shows that one byte more is refused.
        QCOMPARE(runToEnd(BaseApiService::getRequest(url(u"/cap"_s))).body.size(), BaseApiService::maxAnswerBytes);
    }

    // Half an answer is no answer: the connection closed before the announced length arrived.
    void cutShortAnswerIsAFailure()
    {
        // The answer announces 4000 bytes but delivers only the 15-byte JSON before closing. Both
        // verbs must report an HttpException rather than treat the partial body as complete.
        _server.setDefaultResponse(ScriptedResponse::stream(R"({"result":"ok"})", 15, 4000));
        for (bool post : {false, true}) {
            const QString failure = failureOf(post ? BaseApiService::postRequest(url(u"/cut"_s), {})
                                                   : BaseApiService::getRequest(url(u"/cut"_s)));
            QVERIFY2(failure.startsWith(u"HttpException: "_s), qPrintable(failure));
        }
    }

    // Deadlines are totals: a server that keeps sending a byte now and then still runs out of time.
    void deadlines_data()
    {
        // Three modes times two verbs gives six rows.
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("mode"); // 0 stall, 1 trickle, 2 answer late but in time
        QTest::addColumn<bool>("timesOut");
        for (const char *verb : {"GET", "POST"}) {
            QTest::addRow("%s stalled", verb) << QByteArray(verb) << 0 << true;
            QTest::addRow("%s trickling", verb) << QByteArray(verb) << 1 << true;
            QTest::addRow("%s slow but in time", verb) << QByteArray(verb) << 2 << false;
        }
    }

    void deadlines()
    {
        QFETCH(QByteArray, verb);
        QFETCH(int, mode);
        QFETCH(bool, timesOut);
        // The in-time mode answers after a 150 ms delay under 5 s deadlines. The other modes use
        // 300 ms for GET and 400 ms for POST, so the message shows which deadline applied.
        if (mode == 2)
            BaseApiService::setTimeoutsForTesting(5000ms, 5000ms);
        else
            BaseApiService::setTimeoutsForTesting(300ms, 400ms);
        const QByteArray body = R"({"result":"ok","padding":"....................................."})";
        if (mode == 0)
            _server.setDefaultResponse(ScriptedResponse::stall());
        else if (mode == 1)
            _server.setDefaultResponse(ScriptedResponse::trickle(body, 40));
        else
            _server.setDefaultResponse(ScriptedResponse::delayed(150, body));

        const QUrl address = url(u"/slow?_lkey=secret-key"_s);
        try {
            const HttpResponse response = verb == "GET" ? runToEnd(BaseApiService::getRequest(address))
                                                        : runToEnd(BaseApiService::postRequest(address, {}));
            QVERIFY2(!timesOut, "expected a time-out");
            QCOMPARE(response.body, body);
        } catch (const HttpTimeoutException &e) {
            QVERIFY2(timesOut, "unexpected time-out");
            // The message states the deadline in milliseconds, e.g. "300 ms" for the GET deadline.
            QCOMPARE(e.message(), verb == "GET" ? u"Request timed out after 300 ms"_s
                                                : u"Request timed out after 400 ms"_s);
        }
        // Exactly one request reached the server, so a time-out is not followed by a retry.
        QCOMPARE(_server.requests().size(), 1);
        // The aborted reply closes its connection: nothing is left waiting on the server.
        QTRY_COMPARE(_server.openConnections(), 0);
    }

    void timeoutMessageInSeconds()
    {
        // 1000 ms is printed as "1 s", while 300 ms stays "300 ms". TestSupport::failureOf yields
        // the bare message without the type prefix the local failureOf adds.
        BaseApiService::setTimeoutsForTesting(1000ms, 1000ms);
        _server.setDefaultResponse(ScriptedResponse::stall());
        QCOMPARE(TestSupport::failureOf(BaseApiService::getRequest(url(u"/s"_s))),
                 u"Request timed out after 1 s"_s);
    }

    void transportErrors_data()
    {
        QTest::addColumn<bool>("refused"); // else: the server drops the connection
        QTest::newRow("connection refused") << true;
        QTest::newRow("connection dropped") << false;
    }

    void transportErrors()
    {
        QFETCH(bool, refused);
        QUrl address = url(u"/t?_uid=1&_lkey=secret-key"_s);
        // Listening on a free port and closing it again gives an address where the connection is
        // refused.
        if (refused) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            address.setPort(closed.serverPort());
            closed.close();
        } else {
            // In the other row, the server accepts the connection and then drops it without
            // answering.
            _server.setDefaultResponse(ScriptedResponse::drop());
        }
        for (bool post : {false, true}) {
            try {
                if (post)
                    runToEnd(BaseApiService::postRequest(address, {}));
                else
                    runToEnd(BaseApiService::getRequest(address));
                QFAIL("expected a transport failure");
            } catch (const HttpTimeoutException &) {
                QFAIL("a transport failure is not a time-out");
            } catch (const HttpException &e) {
                QVERIFY(!e.message().isEmpty());
                // The message must not echo the key carried in the query string.
                QVERIFY2(!e.message().contains(u"secret-key"_s), qPrintable(e.message()));
            }
        }
    }

    // Secrets ride along with every request: they go over https, or stay on this machine.
    void addressesThatAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http to another host") << "http://api.example.com/api/login/auth/json";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/file";
        QTest::newRow("no host") << "/api/login/auth/json";
    }

    void addressesThatAreRefused()
    {
        QFETCH(QString, address);
        // A session is stored, so the headers would carry it; both verbs must fail before anything
        // is sent.
        signIn();
        for (bool post : {false, true}) {
            const QString failure = post ? TestSupport::failureOf(BaseApiService::postRequest(QUrl(address), {}))
                                         : TestSupport::failureOf(BaseApiService::getRequest(QUrl(address)));
            QVERIFY(!failure.isEmpty());
        }
        // Nothing reached the local server, not even the "no host" or "other scheme" attempts.
        QVERIFY(_server.requests().isEmpty());
    }

    void headerWithLineBreakIsRefused()
    {
        _server.setDefaultResponse(ScriptedResponse::json("{}", 200));
        // A CR LF inside the value would start a new header line, so the request must be refused.
        const HttpHeaders headers{{u"USERNAME"_s, u"bob\r\nX-Admin: 1"_s}};
        const QString failure = TestSupport::failureOf(BaseApiService::postRequest(url(u"/h"_s), {}, headers));
        // The message names the header but leaves out its value.
        QCOMPARE(failure, u"Invalid character in request header USERNAME"_s);
        QVERIFY(!failure.contains(u"bob"_s));
        // The short wait gives any stray request time to reach the server before its recording is
        // checked.
        QTest::qWait(50);
        QVERIFY(_server.requests().isEmpty());
    }

    // Session headers must not follow a redirect to another server.
    void redirects()
    {
        // A second server plays the foreign host that a redirect points to.
        TestHttpServer other;
        QVERIFY(other.start());
        other.setDefaultResponse(ScriptedResponse::json("{}", 200));
        signIn();
        ScriptedResponse away = ScriptedResponse::json("{}", 302);
        away.headers.append({QByteArray("Location"), other.baseUrl().toLatin1() + "/steal"});
        ScriptedResponse sameOrigin = ScriptedResponse::json("{}", 302);
        sameOrigin.headers.append({QByteArray("Location"), QByteArray("/final")});
        _server.setResponseForPath(u"/away"_s, away);
        _server.setResponseForPath(u"/here"_s, sameOrigin);
        _server.setResponseForPath(u"/final"_s, ScriptedResponse::json(R"({"final":true})", 200));

        // A redirect to another origin is not followed: the 302 itself is returned and the other
        // server records nothing.
        QCOMPARE(runToEnd(BaseApiService::getRequest(url(u"/away"_s))).statusCode, 302);
        QVERIFY(other.requests().isEmpty());

        // A redirect to a path on the same origin is followed, and the final 200 answer is what
        // the caller gets.
        const HttpResponse followed = runToEnd(BaseApiService::getRequest(url(u"/here"_s)));
        QCOMPARE(followed.statusCode, 200);
        QCOMPARE(followed.body, QByteArray(R"({"final":true})"));
    }

    void withoutQuery_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("printed");
        QTest::newRow("query and fragment") << "https://api.vantry.app/api/user/register/json?id_token=abc&google=true#x"
                                            << "https://api.vantry.app/api/user/register/json";
        QTest::newRow("user info") << "https://me:pw@h.example:8443/p" << "https://h.example:8443/p";
        QTest::newRow("plain") << "http://127.0.0.1:5/a/" << "http://127.0.0.1:5/a/";
    }

    void withoutQuery()
    {
        QFETCH(QString, address);
        QFETCH(QString, printed);
        QCOMPARE(BaseApiService::withoutQuery(QUrl(address)), printed);
    }

    void apiExceptionTextForm()
    {
        // A default-constructed exception carries the same "An error occurred" text as a "ko"
        // envelope without feedback. toString and errorText return the message unchanged.
        QCOMPARE(ApiException().message(), u"An error occurred"_s);
        const ApiException e(u"needs_domain: pick a domain"_s);
        QCOMPARE(e.toString(), u"needs_domain: pick a domain"_s);
        QCOMPARE(errorText(e), u"needs_domain: pick a domain"_s);
    }
};

// Runs the tests with a core application and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBaseApiService)
#include "tst_base_api_service.moc"

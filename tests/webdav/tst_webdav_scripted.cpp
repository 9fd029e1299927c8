// The WebDAV client against a scripted server: the request forms, every status and failure text,
// the time-outs, and the answers real servers never give (quota values, broken bodies, redirects).
#include "dav_servers.h"
#include "test_http_server.h"
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/webdav_service.h>

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;
using namespace std::chrono_literals;
using Response = ScriptedResponse;
using Request = RecordedRequest;

namespace {

// The token holds non-ASCII characters, and the expected header is the Base64 of the literal bytes
// of "user:token", so each authorization check also tests how the client encodes such a token.
const QString user = u"shop.example"_s;
const QString token = u"pä€ss"_s;
const QByteArray expectedAuthorization = "Basic " + QByteArray("shop.example:pä€ss").toBase64();

// Builds a response from a status code and an optional body only; headers and mode keep the
// defaults of ScriptedResponse, and callers add a Location header or a mode afterwards.
Response status(int code, const QByteArray &body = {})
{
    Response r;
    r.status = code;
    r.body = body;
    return r;
}

// One multistatus <D:response> for href with a 200 propstat; with empty props the entry carries no
// properties at all. The result is meant to be wrapped by WebDAVTest::multistatus, so several
// entries can simply be concatenated.
QByteArray entry(const QByteArray &href, const QByteArray &props = {})
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props
        + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// Same shape as entry, but fixed to the "/dav/" href and with a selectable propstat status, so a
// row can answer the quota properties with "404 Not Found" the way some servers do.
QByteArray quotaProps(const QByteArray &props, const QByteArray &propstatStatus = "200 OK")
{
    return "<D:response><D:href>/dav/</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>HTTP/1.1 "
        + propstatStatus + "</D:status></D:propstat></D:response>";
}

// Flattens a listing into one comparable string: a file "a" and a folder "b" give "a,b/". An empty
// listing gives an empty string, which the status tables never use as a success value.
QString names(const QList<WebDAVItem> &items)
{
    QStringList out;
    for (const WebDAVItem &item : items)
        out << item.name() + (item.isDirectory() ? u"/"_s : QString());
    return out.join(u',');
}

// Passed through QTest data columns as int and cast back with Op(op) in the test functions.
enum class Op { Delete, Download, Upload, CreateFolder };

// The path is taken by value so the coroutine frame owns its copy across each co_await. Upload and
// folder creation split the path at the last slash: "/docs/file.txt" gives parent "/docs/" and
// name "file.txt". Without a slash, lastIndexOf returns -1, so the parent is empty and the name is
// the whole path.
QCoro::Task<void> run(Op op, QString path)
{
    WebDAVService &dav = WebDAVService::instance();
    switch (op) {
    case Op::Delete:
        co_await dav.deleteItem(path);
        break;
    case Op::Download:
        co_await dav.downloadFile(path);
        break;
    case Op::Upload: {
        const qsizetype slash = path.lastIndexOf(u'/');
        // Every upload through this helper sends the same five bytes. Only the status handling and
        // the guards are under test here.
        co_await dav.uploadFile(path.left(slash + 1), path.mid(slash + 1), QByteArray("bytes"));
        break;
    }
    case Op::CreateFolder: {
        const qsizetype slash = path.lastIndexOf(u'/');
        co_await dav.createFolder(path.left(slash + 1), path.mid(slash + 1));
        break;
    }
    }
}

} // namespace

// Data-driven tests sharing one scripted server and the singleton WebDAVService. QtTest calls init
// before each test function and each data row, so every row starts from empty stores, a reset
// server and default time-outs.
class TestWebDAVScripted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The server is started once for the whole run. If it cannot start, initTestCase fails and
    // QtTest runs none of the tests.
    void initTestCase() { QVERIFY(_server.start()); }
    void init();
    void cleanup();

    void connectRequestForm();
    void connectStatus_data();
    void connectStatus();
    void connectUnreachable();
    void connectReadsNoBody();
    void connectKeepsOrReplacesTheConnection();
    void initRestores_data();
    void initRestores();
    void logoutRemovesTheFiveKeys();

    void listRequestForm();
    void listStatus_data();
    void listStatus();
    void listInPieces();
    void listBrokenAnswers_data();
    void listBrokenAnswers();
    void listBodyCutOff();

    void quota_data();
    void quota();
    void quotaRequestForm();
    void quotaTimesOut_data();
    void quotaTimesOut();

    void fileOpStatus_data();
    void fileOpStatus();
    void fileOpRequestForms();
    void mkcolRedirect_data();
    void mkcolRedirect();
    void downloadCutOffIsAFailure();
    void guards_data();
    void guards();

private:
    // A restored (untested) connection to the scripted server's "dav/" folder; sends nothing.
    void useConnection();

    // Stores behind PreferencesStore and the secure values; init resets them, so no connection
    // carries over from one row to the next.
    WebDAVTest::Stores _stores;
    TestHttpServer _server;
};

// Timeouts are restored here as well as in cleanup. A row that shortened them and then failed
// early cannot leave 300 ms deadlines for the next one.
void TestWebDAVScripted::init()
{
    _stores.reset();
    _server.reset();
    WebDAVService::instance().setTimeoutsForTesting(WebDAVService::defaultConnectTimeout,
                                                    WebDAVService::defaultQuotaTimeout);
}

// cleanup runs even after a failed QVERIFY or QCOMPARE, which makes this the reliable place to
// undo setTimeoutsForTesting.
void TestWebDAVScripted::cleanup()
{
    WebDAVService::instance().setTimeoutsForTesting(WebDAVService::defaultConnectTimeout,
                                                    WebDAVService::defaultQuotaTimeout);
}

void TestWebDAVScripted::useConnection()
{
    // init reads the URL, the user and the secure password, so all three must be in place before
    // it runs. Nothing is sent to the server.
    PreferencesStore::instance().setString(u"webdav_url"_s, _server.baseUrl() + u"/dav/"_s);
    PreferencesStore::instance().setString(u"webdav_user"_s, user);
    TestSupport::secureValues().insert(u"webdav_pass"_s, token);
    runToEnd(WebDAVService::instance().init());
    // A failing QVERIFY here returns from this helper only. The calling test goes on and fails at
    // its own checks.
    QVERIFY(WebDAVService::instance().isConnected());
}

// Connects with a URL that lacks the trailing slash. The recorded target and host() both show that
// one is appended.
void TestWebDAVScripted::connectRequestForm()
{
    _server.setHandler([](const Request &) { return status(207); });
    QVERIFY(runToEnd(WebDAVService::instance().connect(_server.baseUrl() + u"/dav"_s, user, token,
                                                       u"Shop"_s, u"42"_s)));
    // Exactly one request: connect does no retry and no second round.
    QCOMPARE(_server.requests().size(), 1);
    const Request &r = _server.requests().first();
    QCOMPARE(r.method, QByteArray("PROPFIND"));
    QCOMPARE(r.target, QByteArray("/dav/"));
    QCOMPARE(r.header("depth"), QByteArray("0"));
    QCOMPARE(r.header("content-type"), QByteArray("application/xml"));
    QCOMPARE(r.header("authorization"), expectedAuthorization);
    // The connect PROPFIND carries application/xml with an empty body. The quota PROPFIND, by
    // contrast, sends a charset and an explicit body.
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(WebDAVService::instance().host(), _server.baseUrl() + u"/dav/"_s);
}

// Only 200 and 207 count as a connection. 401 and 403 share the credentials text, and every other
// status, including 204 and a 301, is reported as "answered N".
void TestWebDAVScripted::connectStatus_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("failure");
    const QString rejected = u"WebDAVException: Cloud Drive rejected these credentials. Generate a new token and try again."_s;
    Response unauthorized = status(401, "no");
    // The 401 carries a Basic challenge. A client answering it would send a second request, which
    // the request count in connectStatus would catch.
    unauthorized.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"dav\"")));
    Response moved = status(301);
    // The Location header gives the client something to follow. The single recorded request then
    // shows that the redirect was not followed.
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere/")));
    QTest::newRow("207") << status(207, "<x/>") << QString();
    QTest::newRow("200") << status(200) << QString();
    QTest::newRow("401") << unauthorized << rejected;
    QTest::newRow("403") << status(403) << rejected;
    QTest::newRow("404") << status(404) << u"WebDAVException: Cloud Drive answered 404."_s;
    QTest::newRow("500") << status(500, "boom") << u"WebDAVException: Cloud Drive answered 500."_s;
    QTest::newRow("204") << status(204) << u"WebDAVException: Cloud Drive answered 204."_s;
    QTest::newRow("301 not followed") << moved << u"WebDAVException: Cloud Drive answered 301."_s;
}

void TestWebDAVScripted::connectStatus()
{
    QFETCH(Response, response);
    QFETCH(QString, failure);
    _server.setHandler([response](const Request &) { return response; });
    QCOMPARE(WebDAVTest::failureOf(
                 WebDAVService::instance().connect(_server.baseUrl() + u'/', user, token, u"Shop"_s, u"42"_s)),
             failure);
    QCOMPARE(_server.requests().size(), 1); // nothing retried, no redirect or credential round
    // An empty failure text means success, so the connected state must match it in both
    // directions.
    QCOMPARE(WebDAVService::instance().isConnected(), failure.isEmpty());
}

void TestWebDAVScripted::connectUnreachable()
{
    WebDAVService &dav = WebDAVService::instance();
    // A port with nothing listening. The failure text ends with the socket error, here "Connection
    // refused".
    const RefusingPort refusing;
    const QString refusedUrl = u"http://127.0.0.1:%1/"_s.arg(refusing.port());
    QCOMPARE(WebDAVTest::failureOf(dav.connect(refusedUrl, user, token, {}, {})),
             u"WebDAVException: Cloud Drive unreachable: Connection refused"_s);

    // The 15 s deadline is a total: a server that never answers is given up on.
    dav.setTimeoutsForTesting(300ms, 300ms);
    // Stall mode accepts the request and never answers, so only the client's own deadline can end
    // the call.
    _server.setHandler([](const Request &) {
        Response r;
        r.mode = ScriptedResponse::Mode::Stall;
        return r;
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(WebDAVTest::failureOf(dav.connect(_server.baseUrl() + u'/', user, token, {}, {})),
             u"WebDAVException: Cloud Drive unreachable: No answer within 0.3 s."_s);
    // Five seconds is only a generous upper bound. A client waiting for the default deadline
    // instead of the shortened one would still go past it.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!dav.isConnected());
}

void TestWebDAVScripted::connectReadsNoBody()
{
    // The status line decides; a body that never comes does not hold the test up.
    WebDAVService::instance().setTimeoutsForTesting(300ms, 300ms);
    _server.setHandler([](const Request &) {
        Response r = status(207, "<never/>");
        r.mode = ScriptedResponse::Mode::HeadOnly;
        return r;
    });
    QCOMPARE(WebDAVTest::failureOf(
                 WebDAVService::instance().connect(_server.baseUrl() + u'/', user, token, u"Shop"_s, u"42"_s)),
             QString());
}

void TestWebDAVScripted::connectKeepsOrReplacesTheConnection()
{
    WebDAVService &dav = WebDAVService::instance();
    int answer = 207;
    // answer is captured by reference, so assigning to it switches the server's reply without
    // installing a new handler.
    _server.setHandler([&answer](const Request &) { return status(answer); });
    const QString url = _server.baseUrl() + u'/'; // already ends with "/": nothing is added
    QVERIFY(runToEnd(dav.connect(url, u"first.example"_s, u"tok-1"_s, u"First"_s, u"1"_s)));
    // The stored form orders page id before label: url, user, token, page id, label. connect takes
    // label before page id.
    const QString first = QStringList({url, u"first.example"_s, u"tok-1"_s, u"1"_s, u"First"_s}).join(u'|');
    QCOMPARE(WebDAVTest::storedConnection(), first);

    // A rejected second connect must change nothing. The stored values and the in-memory username,
    // token, label and the derived "sites/<user>/" remote path all stay those of the first
    // connection.
    answer = 401;
    QVERIFY(!WebDAVTest::failureOf(
                 dav.connect(url + u"other"_s, u"second.example"_s, u"tok-2"_s, u"Second"_s, u"2"_s)).isEmpty());
    QCOMPARE(WebDAVTest::storedConnection(), first);
    QCOMPARE(dav.username(), u"first.example"_s);
    QCOMPARE(dav.token(), u"tok-1"_s);
    QCOMPARE(dav.label(), u"First"_s);
    QCOMPARE(dav.remotePath(), u"sites/first.example/"_s);

    // Still fully usable: the next request carries the first credentials.
    _server.clearRequests();
    answer = 207;
    _server.setHandler([](const Request &) { return WebDAVTest::multistatus(entry("/a")); });
    QCOMPARE(names(runToEnd(dav.listItems(u"/"_s))), u"a"_s);
    QCOMPARE(_server.requests().first().header("authorization"),
             "Basic " + QByteArray("first.example:tok-1").toBase64());

    _server.setHandler([](const Request &) { return status(200); });
    // The URL is given without a slash and stored as "second/". This time 200 is the accepted
    // answer.
    QVERIFY(runToEnd(dav.connect(url + u"second"_s, u"second.example"_s, u"tok-2"_s, u"Second"_s, u"2"_s)));
    QCOMPARE(WebDAVTest::storedConnection(),
             QStringList({url + u"second/"_s, u"second.example"_s, u"tok-2"_s, u"2"_s, u"Second"_s}).join(u'|'));
    QCOMPARE(dav.pageId(), u"2"_s);
}

void TestWebDAVScripted::initRestores_data()
{
    // An invalid QVariant stands for "key absent"; a valid one is written as the legacy sandbox
    // flag.
    QTest::addColumn<QVariant>("sandbox"); // invalid: no key
    QTest::addColumn<bool>("plainPassword");
    QTest::addColumn<bool>("connected");
    QTest::newRow("no legacy key") << QVariant() << false << true;
    QTest::newRow("sandbox false") << QVariant(false) << false << true;
    QTest::newRow("sandbox true") << QVariant(true) << false << false;
    // The password sits in the plain preferences here instead of the secure values. A successful
    // init must move it over.
    QTest::newRow("password left in plain preferences") << QVariant() << true << true;
}

void TestWebDAVScripted::initRestores()
{
    QFETCH(QVariant, sandbox);
    QFETCH(bool, plainPassword);
    QFETCH(bool, connected);
    auto &prefs = PreferencesStore::instance();
    prefs.setString(u"webdav_url"_s, u"https://dav.example.com/"_s);
    prefs.setString(u"webdav_user"_s, user);
    prefs.setString(u"webdav_page_id"_s, u"42"_s);
    prefs.setString(u"webdav_label"_s, u"Shop"_s);
    if (plainPassword)
        prefs.setString(u"webdav_pass"_s, token);
    else
        TestSupport::secureValues().insert(u"webdav_pass"_s, token);
    if (sandbox.isValid())
        prefs.setBool(u"webdav_is_sandbox"_s, sandbox.toBool());
    // The legacy sandbox list is kept only when no sandbox flag existed, as the check after init
    // shows.
    prefs.setString(u"webdav_sandbox_files"_s, u"[]"_s);
    // An unrelated key that init must leave untouched in every row.
    prefs.setString(u"zuno_drive_token_42"_s, u"kept"_s);

    WebDAVService &dav = WebDAVService::instance();
    runToEnd(dav.init());
    // The legacy flag is removed whatever its value was. When it was true, the whole connection is
    // dropped as well.
    QVERIFY(!prefs.containsKey(u"webdav_is_sandbox"_s));
    QCOMPARE(prefs.containsKey(u"webdav_sandbox_files"_s), !sandbox.isValid());
    QCOMPARE(dav.isConnected(), connected);
    // init restores the connection without contacting the server. Nothing is recorded even though
    // the URL points elsewhere.
    QVERIFY(_server.requests().isEmpty()); // restored untested
    QCOMPARE(prefs.getString(u"zuno_drive_token_42"_s), u"kept"_s);
    if (connected) {
        QCOMPARE(dav.host(), u"https://dav.example.com/"_s);
        QCOMPARE(dav.token(), token);
        QCOMPARE(dav.pageId(), u"42"_s);
        QCOMPARE(dav.label(), u"Shop"_s);
        // The password now lives in the secure storage only.
        QCOMPARE(WebDAVTest::storedConnection(),
                 QStringList({u"https://dav.example.com/"_s, user, token, u"42"_s, u"Shop"_s}).join(u'|'));
    } else {
        // The all-dash form is the same one logout leaves behind, so a sandbox connection is
        // cleared as completely as after a logout.
        QCOMPARE(WebDAVTest::storedConnection(), u"-|-|-|-|-"_s);
        QCOMPARE(dav.host(), std::nullopt);
        QCOMPARE(dav.label(), std::nullopt);
    }
}

void TestWebDAVScripted::logoutRemovesTheFiveKeys()
{
    useConnection();
    // The page id is changed after connecting, so logout must remove the key as stored, not as
    // remembered at connect time.
    PreferencesStore::instance().setString(u"webdav_page_id"_s, u"7"_s);
    // A per-site token kept in the secure values. Logout removes the connection keys only, so this
    // value must survive.
    TestSupport::secureValues().insert(u"zuno_drive_token_7"_s, u"site token"_s);
    WebDAVService &dav = WebDAVService::instance();
    runToEnd(dav.logout());
    QVERIFY(!dav.isConnected());
    QCOMPARE(dav.remotePath(), std::nullopt);
    QCOMPARE(WebDAVTest::storedConnection(), u"-|-|-|-|-"_s);
    QCOMPARE(TestSupport::secureValues().value(u"zuno_drive_token_7"_s), u"site token"_s);
}

void TestWebDAVScripted::listRequestForm()
{
    useConnection();
    _server.setHandler([](const Request &) { return WebDAVTest::multistatus({}); });
    // The path holds a space, "ü", "#" and "?". The last two must be percent-encoded, or they
    // would start a fragment or a query instead of being part of the folder name.
    runToEnd(WebDAVService::instance().listItems(u"/docs/a b ü#1?/"_s));
    QCOMPARE(_server.requests().size(), 1);
    const Request &r = _server.requests().first();
    QCOMPARE(r.method, QByteArray("PROPFIND"));
    QCOMPARE(r.target, QByteArray("/dav/docs/a%20b%20%C3%BC%231%3F/"));
    // Listing uses depth 1 with no content type and no body, unlike the depth-0 connect and quota
    // requests.
    QCOMPARE(r.header("depth"), QByteArray("1"));
    QVERIFY(!r.hasHeader("content-type"));
    QCOMPARE(r.header("authorization"), expectedAuthorization);
    QCOMPARE(r.body, QByteArray());
}

void TestWebDAVScripted::listStatus_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("outcome");
    const QString invalid = u"WebDAVException: The Cloud Drive token is no longer valid."_s;
    // The first entry is the listed folder itself and is left out of the result, so only "a"
    // remains.
    QTest::newRow("207") << WebDAVTest::multistatus(entry("/docs/") + entry("/docs/a")) << u"a"_s;
    // A 200 carrying a multistatus body is read like a 207.
    QTest::newRow("200 with a multistatus") << WebDAVTest::multistatus(entry("/docs/b"), 200) << u"b"_s;
    // The listing's 401 and 403 text differs from connect's "rejected these credentials".
    QTest::newRow("401") << status(401, "<html/>") << invalid;
    QTest::newRow("403") << status(403) << invalid;
    QTest::newRow("404") << status(404) << u"WebDAVException: Server answered 404."_s;
    // An XML body does not rescue an error status: the status decides before the body is read.
    QTest::newRow("500 with an XML body") << WebDAVTest::multistatus(entry("/x"), 500)
                                          << u"WebDAVException: Server answered 500."_s;
    QTest::newRow("301") << status(301) << u"WebDAVException: Server answered 301."_s;
}

void TestWebDAVScripted::listStatus()
{
    QFETCH(Response, response);
    QFETCH(QString, outcome);
    useConnection();
    _server.setHandler([response](const Request &) { return response; });
    WebDAVService &dav = WebDAVService::instance();
    // Success rows compare the names. Failure rows rebuild the "WebDAVException: " prefix from the
    // exception's message, so one outcome column covers both cases.
    try {
        QCOMPARE(names(runToEnd(dav.listItems(u"/docs/"_s))), outcome);
    } catch (const WebDAVException &e) {
        QCOMPARE(u"WebDAVException: "_s + e.message(), outcome);
    }
    // A failed listing keeps the connection, 401 and 403 included.
    QVERIFY(dav.isConnected()); // a failed listing never disconnects
    QCOMPARE(_server.requests().size(), 1);
}

void TestWebDAVScripted::listInPieces()
{
    useConnection();
    QByteArray many;
    // 200 entries with percent-encoded names and growing sizes. Entry i is expected back as "ü-i"
    // with size i, in the same order.
    for (int i = 0; i < 200; ++i)
        many += entry("/f/%C3%BC-" + QByteArray::number(i),
                      "<D:getcontentlength>" + QByteArray::number(i) + "</D:getcontentlength>");
    Response r = WebDAVTest::multistatus(entry("/f/") + many);
    // The body goes out in 9 pieces, so entries and tags are split across reads and the parser has
    // to continue over the boundaries.
    r.pieces = 9;
    _server.setHandler([r](const Request &) { return r; });
    const QList<WebDAVItem> items = runToEnd(WebDAVService::instance().listItems(u"/f/"_s));
    QCOMPARE(items.size(), 200);
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(items[i].name().toString(), u"ü-"_s + QString::number(i));
        QCOMPARE(items[i].size(), i);
    }
}

void TestWebDAVScripted::listBrokenAnswers_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("message");
    const QByteArray good = entry("/a") + entry("/b");
    // A raw 0xFF byte inside an href is not valid UTF-8. The "in pieces" row checks that this is
    // still detected when the body arrives split.
    Response invalidUtf8 = WebDAVTest::multistatus(good + entry("/\xff"));
    Response broken = WebDAVTest::multistatus(good);
    // The misspelled closing tag leaves the document not well-formed, while the entries before it
    // stay readable.
    broken.body.replace("</D:multistatus>", "</D:multistatu>");
    Response truncated = WebDAVTest::multistatus(good);
    // Chopping 30 bytes removes the end of the closing markup, which gives a document that ends
    // early.
    truncated.body.chop(30);
    // "%G1" is not a hex escape, so decoding the href fails with the percent-encoding message
    // instead of an XML one.
    Response badEscape = WebDAVTest::multistatus(good + entry("/c%G1"));
    Response notXml = status(207, "<html><body>Service Unavailable");
    // A 207 with an empty body has no multistatus document at all and counts as an XML error, not
    // as an empty folder.
    Response empty = status(207);
    Response inPieces = invalidUtf8;
    inPieces.pieces = 5;
    QTest::newRow("invalid UTF-8") << invalidUtf8 << u"not valid UTF-8"_s;
    QTest::newRow("invalid UTF-8, in pieces") << inPieces << u"not valid UTF-8"_s;
    QTest::newRow("not well-formed") << broken << u"XML error"_s;
    QTest::newRow("cut short") << truncated << u"XML error"_s;
    QTest::newRow("malformed escape") << badEscape << u"Illegal percent encoding"_s;
    QTest::newRow("HTML") << notXml << u"XML error"_s;
    QTest::newRow("empty 207") << empty << u"XML error"_s;
}

void TestWebDAVScripted::listBrokenAnswers()
{
    QFETCH(Response, response);
    QFETCH(QString, message);
    useConnection();
    _server.setHandler([response](const Request &) { return response; });
    const QString failure = WebDAVTest::failureOf(WebDAVService::instance().listItems(u"/"_s));
    // The WebDAVParseError prefix separates parse failures from network and status failures. The
    // message column only has to appear somewhere in the text.
    QVERIFY2(failure.startsWith(u"WebDAVParseError: "_s) && failure.contains(message), qPrintable(failure));
}

void TestWebDAVScripted::listBodyCutOff()
{
    useConnection();
    Response r = WebDAVTest::multistatus(entry("/a") + entry("/b") + entry("/c"));
    // Cut mode closes the connection partway through the body. That counts as a read failure under
    // WebDAVException, even though the partial XML would also fail to parse.
    r.mode = ScriptedResponse::Mode::Cut;
    _server.setHandler([r](const Request &) { return r; });
    const QString failure = WebDAVTest::failureOf(WebDAVService::instance().listItems(u"/"_s));
    // Only the prefix is fixed by this test. The text after it is not checked.
    QVERIFY2(failure.startsWith(u"WebDAVException: Could not read folder: "_s), qPrintable(failure));
}

void TestWebDAVScripted::quota_data()
{
    QTest::addColumn<Response>("response");
    // The absence of a quota is mapped to -1, so one column holds both outcomes.
    QTest::addColumn<qint64>("used"); // -1: none
    QTest::newRow("used only") << WebDAVTest::multistatus(quotaProps("<D:quota-used-bytes>1234</D:quota-used-bytes>"))
                               << qint64(1234);
    // The "q" prefix is bound to the DAV: namespace, so the match is by namespace, not by prefix.
    // The used value is padded with whitespace and exceeds 32 bits (5368709120), and the status is
    // 200.
    QTest::newRow("both, other prefix, 200")
        << WebDAVTest::multistatus(
               quotaProps("<q:quota-available-bytes xmlns:q=\"DAV:\">99</q:quota-available-bytes>"
                          "<q:quota-used-bytes xmlns:q=\"DAV:\">\n 5368709120 \n</q:quota-used-bytes>"),
               200)
        << qint64(5368709120);
    QTest::newRow("empty values") << WebDAVTest::multistatus(
        quotaProps("<D:quota-used-bytes/><D:quota-available-bytes></D:quota-available-bytes>")) << qint64(-1);
    // With a 404 propstat the empty elements count as not supplied, so there is no quota.
    QTest::newRow("404 propstat (rclone, Apache, nginx)")
        << WebDAVTest::multistatus(quotaProps("<D:quota-used-bytes/><D:quota-available-bytes/>", "404 Not Found"))
        << qint64(-1);
    // Available bytes alone give no quota: the used value is required.
    QTest::newRow("available only") << WebDAVTest::multistatus(
        quotaProps("<D:quota-available-bytes>5</D:quota-available-bytes>")) << qint64(-1);
    QTest::newRow("not an integer") << WebDAVTest::multistatus(
        quotaProps("<D:quota-used-bytes>12.5</D:quota-used-bytes>")) << qint64(-1);
    QTest::newRow("500") << status(500, "<D:quota-used-bytes>1</D:quota-used-bytes>") << qint64(-1);
    QTest::newRow("401") << status(401) << qint64(-1);
    QTest::newRow("broken XML") << status(207, "<D:multistatus><D:quota-used-bytes>1</D:quota-used-bytes>")
                                << qint64(-1);
    // One invalid byte in an unrelated element discards the whole answer, including the valid used
    // value.
    QTest::newRow("invalid UTF-8") << WebDAVTest::multistatus(
        quotaProps("<D:quota-used-bytes>1</D:quota-used-bytes><x>\xfe</x>")) << qint64(-1);
}

void TestWebDAVScripted::quota()
{
    QFETCH(Response, response);
    QFETCH(qint64, used);
    useConnection();
    _server.setHandler([response](const Request &) { return response; });
    // Every failure row ends as an empty optional, not as an exception: 500, 401, broken XML and
    // invalid UTF-8 alike.
    const std::optional<WebDAVQuota> quota = runToEnd(WebDAVService::instance().fetchQuota());
    QCOMPARE(quota ? quota->usedBytes() : qint64(-1), used);
}

void TestWebDAVScripted::quotaRequestForm()
{
    WebDAVService &dav = WebDAVService::instance();
    // Without a connection, fetchQuota gives an empty optional without sending anything.
    QCOMPARE(runToEnd(dav.fetchQuota()).has_value(), false);
    QVERIFY(_server.requests().isEmpty()); // no connection: nothing sent

    useConnection();
    _server.setHandler([](const Request &) { return status(207); });
    runToEnd(dav.fetchQuota());
    QCOMPARE(_server.requests().size(), 1);
    const Request &r = _server.requests().first();
    QCOMPARE(r.method, QByteArray("PROPFIND"));
    // The quota is asked of the base URL with depth 0. Its explicit body names just the two quota
    // properties.
    QCOMPARE(r.target, QByteArray("/dav/")); // the base URL itself
    QCOMPARE(r.header("depth"), QByteArray("0"));
    QCOMPARE(r.header("content-type"), QByteArray("application/xml; charset=utf-8"));
    QCOMPARE(r.header("authorization"), expectedAuthorization);
    QCOMPARE(r.body, QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                "<D:quota-used-bytes/><D:quota-available-bytes/></D:prop></D:propfind>"));
}

void TestWebDAVScripted::quotaTimesOut_data()
{
    QTest::addColumn<bool>("headFirst");
    QTest::newRow("no answer") << false;
    // Headers arrive but the body never does, so the quota deadline has to cover reading the body
    // too, not only the status line.
    QTest::newRow("head, then nothing") << true;
}

void TestWebDAVScripted::quotaTimesOut()
{
    QFETCH(bool, headFirst);
    useConnection();
    WebDAVService::instance().setTimeoutsForTesting(300ms, 300ms);
    _server.setHandler([headFirst](const Request &) {
        Response r = WebDAVTest::multistatus(quotaProps("<D:quota-used-bytes>1</D:quota-used-bytes>"));
        r.mode = headFirst ? ScriptedResponse::Mode::HeadOnly : ScriptedResponse::Mode::Stall;
        return r;
    });
    QElapsedTimer clock;
    clock.start();
    // A quota that times out is reported as no quota, not as an exception, and it ends within the
    // shortened deadline.
    QCOMPARE(runToEnd(WebDAVService::instance().fetchQuota()).has_value(), false);
    QVERIFY(clock.elapsed() < 5000);
}

void TestWebDAVScripted::fileOpStatus_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("failure");
    // For each operation, the statuses it accepts and the prefix of its failure text.
    const struct
    {
        Op op;
        const char *name;
        QList<int> accepted;
        QString prefix;
    } ops[] = {
        {Op::Delete, "delete", {200, 204, 404}, u"Delete failed ("_s},
        {Op::Download, "download", {200, 404}, u"Download failed ("_s},
        {Op::Upload, "upload", {200, 201, 204}, u"Upload failed ("_s},
        {Op::CreateFolder, "mkcol", {201, 405}, u"Could not create folder ("_s},
    };
    for (const auto &o : ops) {
        // Four operations times eleven statuses gives 44 rows. Each status missing from the
        // accepted list must fail: delete answered 500, for example, gives "WebDAVException:
        // Delete failed (500).".
        for (int code : {200, 201, 204, 207, 301, 401, 403, 404, 405, 409, 500}) {
            const QString failure = o.accepted.contains(code)
                ? QString()
                : u"WebDAVException: "_s + o.prefix + QString::number(code) + u")."_s;
            // Row names read like "delete 204". The operation is stored as int.
            QTest::addRow("%s %d", o.name, code) << int(o.op) << code << failure;
        }
    }
}

void TestWebDAVScripted::fileOpStatus()
{
    QFETCH(int, op);
    QFETCH(int, code);
    QFETCH(QString, failure);
    useConnection();
    // Each row sends the one-byte body "x", so an accepted status never depends on an empty body.
    _server.setHandler([code](const Request &) {
        Response r = status(code, "x");
        if (code == 301) // a redirect to a harmless GET: following it would report a delete as done
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/dav/")));
        return r;
    });
    QCOMPARE(WebDAVTest::failureOf(run(Op(op), u"/docs/file.txt"_s)), failure);
    // One request per row: a 301 is not followed and no status is retried.
    QCOMPARE(_server.requests().size(), 1);
    QVERIFY(WebDAVService::instance().isConnected()); // 401/403 here do not disconnect
}

void TestWebDAVScripted::fileOpRequestForms()
{
    useConnection();
    WebDAVService &dav = WebDAVService::instance();
    _server.setHandler([](const Request &r) {
        // GET answers 200 with a body, DELETE 204, and anything else (PUT, MKCOL) 201. All of
        // these are accepted by their operations.
        return status(r.method == "GET" ? 200 : r.method == "DELETE" ? 204 : 201, r.method == "GET" ? "file body" : "");
    });

    runToEnd(dav.deleteItem(u"/docs/a b.txt"_s));
    // The path has no leading slash, yet the target still lies under "/dav/", with "ü"
    // percent-encoded.
    QCOMPARE(runToEnd(dav.downloadFile(u"docs/ü.txt"_s)), QByteArray("file body"));
    // The folder lacks its trailing slash and must be joined with one. The length-taking
    // constructor keeps the embedded NUL, so all 11 bytes must arrive.
    runToEnd(dav.uploadFile(u"/docs"_s, u"a.txt"_s, QByteArray("new\0content", 11)));
    runToEnd(dav.createFolder(u"/docs/"_s, u"new"_s));
    // The name is passed on as it is: a "/" in it addresses a deeper folder.
    runToEnd(dav.createFolder(u"/"_s, u"x/y"_s));

    const QList<Request> &r = _server.requests();
    QCOMPARE(r.size(), 5);
    QCOMPARE(r[0].method + ' ' + r[0].target, QByteArray("DELETE /dav/docs/a%20b.txt"));
    QCOMPARE(r[1].method + ' ' + r[1].target, QByteArray("GET /dav/docs/%C3%BC.txt"));
    QCOMPARE(r[2].method + ' ' + r[2].target, QByteArray("PUT /dav/docs/a.txt"));
    QCOMPARE(r[2].header("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(r[2].body, QByteArray("new\0content", 11));
    QCOMPARE(r[3].method + ' ' + r[3].target, QByteArray("MKCOL /dav/docs/new"));
    QCOMPARE(r[3].body, QByteArray());
    // The nested name is sent as one target, "/dav/x/y", with no intermediate MKCOL for "x".
    QCOMPARE(r[4].method + ' ' + r[4].target, QByteArray("MKCOL /dav/x/y"));
    for (const Request &request : r)
        QCOMPARE(request.header("authorization"), expectedAuthorization);
}

// Apache's mod_dir answers a MKCOL of an existing folder with a redirect to the folder's own form:
// only that one counts as "exists".
void TestWebDAVScripted::mkcolRedirect_data()
{
    // Only a 301 whose Location is the created path plus "/" counts as "already exists" and
    // therefore as success.
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("failure");
    const QString refused = u"WebDAVException: Could not create folder (%1)."_s;
    // The absolute form uses lowercase escapes and still counts, so the match does not depend on
    // the case of the percent escapes.
    QTest::newRow("the same path with \"/\", as Apache writes it")
        << 301 << QByteArray("http://127.0.0.1/dav/docs/neu%20f%c3%bcr%20%e2%82%ac/") << QString();
    QTest::newRow("the same path with \"/\", relative") << 301 << QByteArray("/dav/docs/neu%20f%C3%BCr%20%E2%82%AC/")
                                                     << QString();
    QTest::newRow("the same path") << 301 << QByteArray("/dav/docs/neu%20f%C3%BCr%20%E2%82%AC") << refused.arg(301);
    QTest::newRow("another folder") << 301 << QByteArray("/dav/docs/other/") << refused.arg(301);
    QTest::newRow("the parent") << 301 << QByteArray("/dav/docs/") << refused.arg(301);
    // A query makes the target differ from the folder's own URL, so this is refused like any other
    // redirect.
    QTest::newRow("with a query") << 301 << QByteArray("/dav/docs/neu%20f%C3%BCr%20%E2%82%AC/?x=1") << refused.arg(301);
    QTest::newRow("no Location") << 301 << QByteArray() << refused.arg(301);
    // The same target under 302 is still refused: only 301 qualifies.
    QTest::newRow("302 to the same path with \"/\"") << 302 << QByteArray("/dav/docs/neu%20f%C3%BCr%20%E2%82%AC/")
                                                    << refused.arg(302);
}

void TestWebDAVScripted::mkcolRedirect()
{
    QFETCH(int, code);
    QFETCH(QByteArray, location);
    QFETCH(QString, failure);
    useConnection();
    _server.setHandler([code, location](const Request &) {
        Response r = status(code);
        if (!location.isEmpty())
            r.headers.append(qMakePair(QByteArray("Location"), location));
        return r;
    });
    // The parent is given without its trailing slash, and the name contains a space, "ü" and "€".
    // These must match the percent-encoded form in the Location rows.
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().createFolder(u"/docs"_s, u"neu für €"_s)), failure);
    QCOMPARE(_server.requests().size(), 1); // nothing followed
    QCOMPARE(_server.requests().first().method, QByteArray("MKCOL"));
}

void TestWebDAVScripted::downloadCutOffIsAFailure()
{
    useConnection();
    _server.setHandler([](const Request &) {
        // A 100000-byte body is cut partway through. Returning the bytes read so far would pass
        // off a truncated file as complete.
        Response r = status(200, QByteArray(100000, 'z'));
        r.mode = ScriptedResponse::Mode::Cut;
        return r;
    });
    const QString failure = WebDAVTest::failureOf(run(Op::Download, u"/big.bin"_s));
    // The colon form "Download failed: " marks a transfer failure, unlike the status form
    // "Download failed (N).".
    QVERIFY2(failure.startsWith(u"WebDAVException: Download failed: "_s), qPrintable(failure));
}

void TestWebDAVScripted::guards_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure");
    const QString none = u"WebDAVException: No Cloud Drive connected."_s;
    const QString readOnly = u"WebDAVException: The /vantry folder is the read-only platform documentation."_s;
    const QString system = u"WebDAVException: System files cannot be deleted."_s;
    const QString reserved = u"WebDAVException: Names starting with a dot are reserved."_s;
    // Without a connection, all four operations fail the same way, even on a /vantry path with a
    // dot name. The connection check therefore runs first.
    for (Op op : {Op::Delete, Op::Download, Op::Upload, Op::CreateFolder})
        QTest::addRow("no connection %d", int(op)) << false << int(op) << u"/vantry/.x"_s << none;
    // Delete refuses dot names with the system-files text, for files and for folders alike. Upload
    // and folder creation use the reserved-names text instead.
    QTest::newRow("delete hidden") << true << int(Op::Delete) << u"/docs/.env"_s << system;
    QTest::newRow("delete hidden folder") << true << int(Op::Delete) << u"/docs/.git/"_s << system;
    // A hidden name inside /vantry gets the read-only text, so the read-only check runs before the
    // dot check, here and for upload.
    QTest::newRow("delete read-only before hidden") << true << int(Op::Delete) << u"/vantry/.env"_s << readOnly;
    QTest::newRow("delete read-only") << true << int(Op::Delete) << u"/vantry/README.md"_s << readOnly;
    // The bare folder name without slashes is still recognized as the read-only folder.
    QTest::newRow("delete the read-only folder") << true << int(Op::Delete) << u"vantry"_s << readOnly;
    QTest::newRow("upload hidden") << true << int(Op::Upload) << u"/.env"_s << reserved;
    QTest::newRow("upload into read-only") << true << int(Op::Upload) << u"/vantry/README.md"_s << readOnly;
    QTest::newRow("upload read-only before hidden") << true << int(Op::Upload) << u"/vantry/.x"_s << readOnly;
    // run splits "/docs/.cache" into "/docs/" and ".cache", so the dot check applies to the new
    // folder's name.
    QTest::newRow("mkcol hidden") << true << int(Op::CreateFolder) << u"/docs/.cache"_s << reserved;
    QTest::newRow("mkcol in read-only") << true << int(Op::CreateFolder) << u"/vantry/new"_s << readOnly;
}

void TestWebDAVScripted::guards()
{
    QFETCH(bool, connected);
    QFETCH(int, op);
    QFETCH(QString, path);
    QFETCH(QString, failure);
    if (connected)
        useConnection();
    // The server would accept anything. A missing guard would therefore show up as a request and
    // as a success instead of the expected text.
    _server.setHandler([](const Request &) { return status(201); });
    QCOMPARE(WebDAVTest::failureOf(run(Op(op), path)), failure);
    QVERIFY(_server.requests().isEmpty()); // the guards come before any request
    // Without a connection, a listing is refused with the same text and also sends nothing.
    if (!connected) {
        QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().listItems(u"/"_s)),
                 u"WebDAVException: No Cloud Drive connected."_s);
        QVERIFY(_server.requests().isEmpty());
    }
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestWebDAVScripted)
#include "tst_webdav_scripted.moc"

// File transfers against a scripted server: a server that accepts and then falls silent ends a
// download or a save after the inactivity limit (while a slow but steady one is waited for); a
// download bounded in size refuses a larger file; a save carries the conditions of the version that
// was opened and looks at the file first, so that a change made meanwhile is never replaced; an
// upload streamed from a file sends the file's bytes.
#include "test_http_server.h"
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/webdav_service.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;
using Response = ScriptedResponse;
using Request = RecordedRequest;

Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(WebDAVFileVersion)

namespace {

const QString user = u"shop.example"_s;
constexpr int idleMs = 400;

Response answer(int code, const QByteArray &body = {}, const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    Response r;
    r.status = code;
    r.body = body;
    r.headers = headers;
    return r;
}

WebDAVFileVersion version(const QByteArray &etag, const QByteArray &modified = {}, qint64 size = -1)
{
    WebDAVFileVersion v;
    v.exists = true;
    v.etag = etag;
    v.lastModified = modified;
    v.size = size;
    return v;
}

const QByteArray monday = "Mon, 01 Jan 2024 10:00:00 GMT";
const QByteArray tuesday = "Tue, 02 Jan 2024 10:00:00 GMT";

} // namespace

class TestWebDAVTransfers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("VANTRY_WEBDAV_IDLE_MS", QByteArray::number(idleMs));
        QVERIFY(_server.start());
    }
    void init()
    {
        _stores.reset();
        _server.reset();
        PreferencesStore::instance().setString(u"webdav_url"_s, _server.baseUrl() + u"/dav/"_s);
        PreferencesStore::instance().setString(u"webdav_user"_s, user);
        TestSupport::secureValues().insert(u"webdav_pass"_s, u"token"_s);
        runToEnd(WebDAVService::instance().init());
        QVERIFY(WebDAVService::instance().isConnected());
    }

    void silentServerEndsTheTransfer_data();
    void silentServerEndsTheTransfer();
    void steadyTrickleIsWaitedFor();
    void boundedDownload_data();
    void boundedDownload();
    void largeDownloadArrivesWhole_data();
    void largeDownloadArrivesWhole();
    void downloadNamesTheVersion();
    void saveConditions_data();
    void saveConditions();
    void streamedUpload();

private:
    WebDAVTest::Stores _stores;
    TestHttpServer _server;
};

void TestWebDAVTransfers::silentServerEndsTheTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("failure");
    const QString silent = u"The Cloud Drive did not respond for 0.4 s."_s;
    QTest::newRow("download, accepted and never answered")
        << false << ScriptedResponse::stall() << u"WebDAVException: Download failed: "_s + silent;
    Response head;
    head.mode = Response::Mode::HeadOnly;
    head.body = QByteArray(1000, 'h');
    QTest::newRow("download, head and no body") << false << head << u"WebDAVException: Download failed: "_s + silent;
    Response half = Response::stream("abcdefgh", 64 * 1024, 1024 * 1024);
    half.keepOpen = true;
    QTest::newRow("download, stops mid-body") << false << half << u"WebDAVException: Download failed: "_s + silent;
    QTest::newRow("save, never answered") << true << ScriptedResponse::stall()
                                          << u"WebDAVException: Upload failed: "_s + silent;
}

void TestWebDAVTransfers::silentServerEndsTheTransfer()
{
    QFETCH(bool, upload);
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, failure);
    // A save looks at the file first (missing, as when it was opened), then sends its PUT.
    _server.setHandler([response](const Request &r) { return r.method == "HEAD" ? answer(404) : response; });
    WebDAVService &dav = WebDAVService::instance();
    QElapsedTimer clock;
    clock.start();
    const QString got = upload ? WebDAVTest::failureOf(dav.uploadFile(u"/"_s, u"a.txt"_s, QByteArray("bytes"),
                                                                      WebDAVFileVersion()))
                               : WebDAVTest::failureOf(dav.downloadFile(u"/a.txt"_s));
    QCOMPARE(got, failure);
    QVERIFY2(clock.elapsed() >= idleMs, qPrintable(QString::number(clock.elapsed())));
}

// Inactivity, not a deadline: a body that keeps coming, however slowly, is read to its end.
void TestWebDAVTransfers::steadyTrickleIsWaitedFor()
{
    _server.setHandler([](const Request &) { return ScriptedResponse::trickle("slow but steady", idleMs / 4); });
    QCOMPARE(runToEnd(WebDAVService::instance().downloadFile(u"/a.txt"_s)), QByteArray("slow but steady"));
}

void TestWebDAVTransfers::boundedDownload_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("failure");
    QTest::newRow("within the bound") << answer(200, QByteArray(1000, 'a')) << QString();
    QTest::newRow("announced beyond it") << Response::stream("x", 1001, 1001)
                                         << u"WebDAVTooLarge: The file is too large to open here."_s;
    // Chunked: no length in the head, the body itself runs past the bound.
    Response chunked = answer(200, QByteArray(4000, 'b'));
    chunked.pieces = 4;
    QTest::newRow("arriving beyond it") << chunked << u"WebDAVTooLarge: The file is too large to open here."_s;
}

void TestWebDAVTransfers::boundedDownload()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, failure);
    _server.setHandler([response](const Request &) { return response; });
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().downloadVersioned(u"/a.txt"_s, 1000)), failure);
}

// A large body arrives whole whatever its head says of its length: through the first pieces, each
// block it grows into, and the pages readied ahead of the bytes.
void TestWebDAVTransfers::largeDownloadArrivesWhole_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("bounded");
    QTest::newRow("length announced") << true << false;
    QTest::newRow("no length, up to the close") << false << false;
    QTest::newRow("bounded, within the bound") << true << true;
}

void TestWebDAVTransfers::largeDownloadArrivesWhole()
{
    QFETCH(bool, announced);
    QFETCH(bool, bounded);
    // A pattern whose length fits no page or block size.
    QByteArray piece(4093, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char(i * 7 + i / 251);
    const qint64 size = (qint64(70) << 20) + 1234;
    _server.setHandler([piece, size, announced](const Request &) {
        return Response::stream(piece, size, announced ? size : -1);
    });
    const WebDAVService::Download got =
        runToEnd(WebDAVService::instance().downloadVersioned(u"/big.bin"_s, bounded ? size : -1));
    QVERIFY(got.bytes);
    QCOMPARE(qint64(got.bytes->size()), size);
    for (qint64 at = 0; at < size; at += piece.size()) {
        const qsizetype n = qsizetype(qMin<qint64>(piece.size(), size - at));
        QVERIFY2(std::memcmp(got.bytes->constData() + at, piece.constData(), std::size_t(n)) == 0,
                 qPrintable(u"the bytes differ from byte %1 on"_s.arg(at)));
    }
}

void TestWebDAVTransfers::downloadNamesTheVersion()
{
    _server.setHandler([](const Request &r) {
        if (r.target == "/dav/gone.txt")
            return answer(404);
        return answer(200, "hello", {{"ETag", "\"v1\""}, {"Last-Modified", monday}});
    });
    WebDAVService &dav = WebDAVService::instance();
    const WebDAVService::Download found = runToEnd(dav.downloadVersioned(u"/a.txt"_s));
    QCOMPARE(found.bytes, std::optional<QByteArray>("hello"));
    QVERIFY(found.version.exists);
    QCOMPARE(found.version.etag, QByteArray("\"v1\""));
    QCOMPARE(found.version.lastModified, monday);
    QCOMPARE(found.version.size, 5);
    const WebDAVService::Download missing = runToEnd(dav.downloadVersioned(u"/gone.txt"_s));
    QVERIFY(!missing.bytes);
    QVERIFY(!missing.version.exists);
}

// What the file looks like just before the save (the HEAD answer), what the save sends, and whether
// it goes through. Servers that honour the conditions answer 412 themselves; the look beforehand
// covers those that do not.
void TestWebDAVTransfers::saveConditions_data()
{
    QTest::addColumn<WebDAVFileVersion>("opened");
    QTest::addColumn<ScriptedResponse>("now");
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<QByteArray>("precondition"); // the header the PUT carried, "" for none
    QTest::addColumn<bool>("conflict");

    // A HEAD answer: the head of the file, its length announced and no body.
    const auto head = [](const QByteArray &etag, const QByteArray &modified = monday, int length = 5) {
        QList<std::pair<QByteArray, QByteArray>> headers{{"Last-Modified", modified}};
        if (!etag.isEmpty())
            headers.append({"ETag", etag});
        Response r = answer(200, QByteArray(length, 'x'), headers);
        r.mode = Response::Mode::HeadOnly;
        return r;
    };
    QTest::newRow("unchanged") << version("\"v1\"") << head("\"v1\"") << 204 << QByteArray("If-Match: \"v1\"") << false;
    QTest::newRow("changed: another ETag, no PUT") << version("\"v1\"") << head("\"v2\"") << 204 << QByteArray() << true;
    QTest::newRow("the server refuses the condition") << version("\"v1\"") << head("\"v1\"") << 412
                                                        << QByteArray("If-Match: \"v1\"") << true;
    // A weak ETag never matches in If-Match; the look beforehand compares it weakly.
    QTest::newRow("weak ETag, now strong") << version("W/\"v1\"") << head("\"v1\"") << 201 << QByteArray() << false;
    QTest::newRow("no ETag: same time and size") << version({}, monday, 5) << head({}, monday) << 201 << QByteArray()
                                                 << false;
    QTest::newRow("no ETag: newer time") << version({}, monday, 5) << head({}, tuesday) << 201 << QByteArray() << true;
    QTest::newRow("no ETag: other size") << version({}, monday, 5) << head({}, monday, 6) << 201 << QByteArray()
                                         << true;
    QTest::newRow("deleted meanwhile") << version("\"v1\"") << answer(404) << 201 << QByteArray() << true;
    QTest::newRow("missing when opened, still missing")
        << WebDAVFileVersion() << answer(404) << 201 << QByteArray("If-None-Match: *") << false;
    QTest::newRow("missing when opened, created meanwhile")
        << WebDAVFileVersion() << head("\"v9\"") << 201 << QByteArray() << true;
    // Nothing to judge by (HEAD not allowed): the PUT and its condition decide.
    QTest::newRow("HEAD refused") << version("\"v1\"") << answer(405) << 204 << QByteArray("If-Match: \"v1\"") << false;
}

void TestWebDAVTransfers::saveConditions()
{
    QFETCH(WebDAVFileVersion, opened);
    QFETCH(ScriptedResponse, now);
    QFETCH(int, putStatus);
    QFETCH(QByteArray, precondition);
    QFETCH(bool, conflict);
    _server.setHandler([now, putStatus](const Request &r) { return r.method == "HEAD" ? now : answer(putStatus); });
    const QString failure =
        WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/docs"_s, u"a.txt"_s, QByteArray("edited"), opened));
    QCOMPARE(failure, conflict ? u"WebDAVConflict: The file changed on the Cloud Drive after it was opened."_s : QString());

    const QList<Request> &requests = _server.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().method + ' ' + requests.first().target, QByteArray("HEAD /dav/docs/a.txt"));
    const bool sent = requests.size() == 2;
    QCOMPARE(sent, !conflict || putStatus == 412);
    if (!sent)
        return;
    const Request &put = requests.last();
    QCOMPARE(put.method + ' ' + put.target, QByteArray("PUT /dav/docs/a.txt"));
    QCOMPARE(put.body, QByteArray("edited"));
    QByteArray carried;
    for (const QByteArray &name : {QByteArray("If-Match"), QByteArray("If-None-Match")}) {
        if (put.hasHeader(name))
            carried = name + ": " + put.header(name);
    }
    QCOMPARE(carried, precondition);
}

// From a file, as it goes out: the bytes from the device's position to its end, with their length.
void TestWebDAVTransfers::streamedUpload()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) % 251);
    QCOMPARE(file.write(content), content.size());
    QVERIFY(file.seek(0));
    _server.setHandler([](const Request &) { return answer(201); });
    runToEnd(WebDAVService::instance().uploadFile(u"/"_s, u"big.bin"_s, &file));
    const Request put = _server.lastRequest();
    QCOMPARE(put.method + ' ' + put.target, QByteArray("PUT /dav/big.bin"));
    QCOMPARE(put.header("content-length"), QByteArray::number(content.size()));
    QVERIFY(put.body == content);

    // Its failures read as those of any upload.
    QVERIFY(file.seek(0));
    _server.setHandler([](const Request &) { return answer(507); });
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/"_s, u"big.bin"_s, &file)),
             u"WebDAVException: Upload failed (507)."_s);
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/"_s, u".env"_s, &file)),
             u"WebDAVException: Names starting with a dot are reserved."_s);
}

QTEST_GUILESS_MAIN(TestWebDAVTransfers)
#include "tst_webdav_transfers.moc"

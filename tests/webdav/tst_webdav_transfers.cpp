// File transfers against a scripted server: a server that accepts and then falls silent ends a
// download or a save after the inactivity limit (while a slow but steady one is waited for); a
// download bounded in size refuses a larger file; a download takes the file's version from a
// depth-0 PROPFIND, and a save carries its conditions and looks at the version first, so that a
// change made meanwhile is never replaced; an upload streamed from a file sends the file's bytes,
// and never the whole of a file that changed while it went out.
#include "test_http_server.h"
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/upload_source.h>
#include <services/webdav_service.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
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

const QDateTime monday(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);

WebDAVFileVersion version(const QByteArray &etag, const QDateTime &modified = {}, qint64 size = -1)
{
    WebDAVFileVersion v;
    v.exists = true;
    v.etag = etag;
    v.modified = modified;
    v.size = size;
    return v;
}

// A depth-0 PROPFIND answer for one file; an empty etag or date, or a negative size, is left out.
Response properties(const QByteArray &etag, const QByteArray &modified = "Mon, 01 Jan 2024 10:00:00 GMT",
                    qint64 size = 5)
{
    QByteArray props;
    if (!etag.isEmpty())
        props += "<D:getetag>" + etag + "</D:getetag>";
    if (!modified.isEmpty())
        props += "<D:getlastmodified>" + modified + "</D:getlastmodified>";
    if (size >= 0)
        props += "<D:getcontentlength>" + QByteArray::number(size) + "</D:getcontentlength>";
    return WebDAVTest::multistatus("<D:response><D:href>/dav/docs/a.txt</D:href><D:propstat><D:prop>" + props
                                   + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
}

// A file that its test changes: written whole at first, then grown, cut or rewritten in place.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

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
    void fileChangingWhileItUploads_data();
    void fileChangingWhileItUploads();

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
    _server.setHandler([response](const Request &r) { return r.method == "PROPFIND" ? answer(404) : response; });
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
    _server.setHandler([response](const Request &r) { return r.method == "PROPFIND" ? properties("\"v\"") : response; });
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
    _server.setHandler([piece, size, announced](const Request &r) {
        return r.method == "PROPFIND" ? properties("\"v\"", {}, size) : Response::stream(piece, size, announced ? size : -1);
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

// The version comes from a depth-0 PROPFIND asked before the GET, whatever the GET's head says (a
// compressed answer of Apache's mod_deflate names an ETag of its own there, "-gzip").
void TestWebDAVTransfers::downloadNamesTheVersion()
{
    _server.setHandler([](const Request &r) {
        if (r.target == "/dav/gone.txt")
            return answer(404);
        if (r.method == "PROPFIND")
            return properties("\"v1\"", "Mon, 01 Jan 2024 10:00:00 GMT", 5);
        return answer(200, "hello", {{"ETag", "\"v1-gzip\""}, {"Last-Modified", "Tue, 02 Jan 2024 10:00:00 GMT"}});
    });
    WebDAVService &dav = WebDAVService::instance();
    const WebDAVService::Download found = runToEnd(dav.downloadVersioned(u"/a.txt"_s));
    QCOMPARE(found.bytes, std::optional<QByteArray>("hello"));
    QVERIFY(found.version.exists);
    QCOMPARE(found.version.etag, QByteArray("\"v1\""));
    QCOMPARE(found.version.modified, monday);
    QCOMPARE(found.version.size, 5);
    const QList<Request> &requests = _server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method + ' ' + requests[0].target, QByteArray("PROPFIND /dav/a.txt"));
    QCOMPARE(requests[0].header("depth"), QByteArray("0"));
    QCOMPARE(requests[0].header("content-type"), QByteArray("application/xml; charset=utf-8"));
    for (const char *property : {"getetag", "getlastmodified", "getcontentlength"})
        QVERIFY2(requests[0].body.contains(QByteArray("<D:" + QByteArray(property) + "/>")), requests[0].body.constData());
    QCOMPARE(requests[1].method + ' ' + requests[1].target, QByteArray("GET /dav/a.txt"));

    const WebDAVService::Download missing = runToEnd(dav.downloadVersioned(u"/gone.txt"_s));
    QVERIFY(!missing.bytes);
    QVERIFY(!missing.version.exists);
    // A version that cannot be asked for is no download: a save could not be checked.
    _server.setHandler([](const Request &r) { return r.method == "PROPFIND" ? answer(500) : answer(200, "x"); });
    QCOMPARE(WebDAVTest::failureOf(dav.downloadVersioned(u"/a.txt"_s)), u"WebDAVException: Download failed (500)."_s);
}

// What the file looks like just before the save (the PROPFIND answer), what the save sends, and
// whether it goes through. Servers that honour the conditions answer 412 themselves; the look
// beforehand covers those that do not.
void TestWebDAVTransfers::saveConditions_data()
{
    QTest::addColumn<WebDAVFileVersion>("opened");
    QTest::addColumn<ScriptedResponse>("now");
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<QByteArray>("precondition"); // the header the PUT carried, "" for none
    QTest::addColumn<QString>("failure");         // "" when it went through

    const QString conflict = u"WebDAVConflict: The file changed on the Cloud Drive after it was opened."_s;
    const QByteArray mon = "Mon, 01 Jan 2024 10:00:00 GMT";
    const QByteArray tue = "Tue, 02 Jan 2024 10:00:00 GMT";
    QTest::newRow("unchanged") << version("\"v1\"", monday, 5) << properties("\"v1\"") << 204
                               << QByteArray("If-Match: \"v1\"") << QString();
    QTest::newRow("changed: another ETag, no PUT") << version("\"v1\"", monday, 5) << properties("\"v2\"") << 204
                                                   << QByteArray() << conflict;
    QTest::newRow("the server refuses the condition") << version("\"v1\"") << properties("\"v1\"") << 412
                                                        << QByteArray("If-Match: \"v1\"") << conflict;
    // A weak ETag never matches in If-Match; the look beforehand compares it weakly.
    QTest::newRow("weak ETag, now strong") << version("W/\"v1\"") << properties("\"v1\"") << 201 << QByteArray()
                                           << QString();
    QTest::newRow("no ETag: same time and size") << version({}, monday, 5) << properties({}, mon) << 201
                                                 << QByteArray() << QString();
    QTest::newRow("no ETag: newer time") << version({}, monday, 5) << properties({}, tue) << 201 << QByteArray()
                                         << conflict;
    // The size is compared whenever both are known, whatever else is (or is not) named.
    QTest::newRow("no ETag: other size") << version({}, monday, 5) << properties({}, mon, 6) << 201 << QByteArray()
                                         << conflict;
    QTest::newRow("nothing named but the size, another one") << version({}, {}, 5) << properties({}, {}, 6) << 201
                                                             << QByteArray() << conflict;
    QTest::newRow("nothing named but the size, the same") << version({}, {}, 5) << properties({}, {}, 5) << 201
                                                          << QByteArray() << QString();
    QTest::newRow("same ETag, other size") << version("\"v1\"", monday, 5) << properties("\"v1\"", mon, 9) << 204
                                           << QByteArray() << conflict;
    QTest::newRow("deleted meanwhile") << version("\"v1\"") << answer(404) << 201 << QByteArray() << conflict;
    QTest::newRow("missing when opened, still missing")
        << WebDAVFileVersion() << answer(404) << 201 << QByteArray("If-None-Match: *") << QString();
    QTest::newRow("missing when opened, created meanwhile")
        << WebDAVFileVersion() << properties("\"v9\"") << 201 << QByteArray() << conflict;
    // No version to judge by: nothing is sent over a file that may have changed.
    QTest::newRow("PROPFIND refused") << version("\"v1\"") << answer(405) << 204 << QByteArray()
                                      << u"WebDAVException: Upload failed (405)."_s;
}

void TestWebDAVTransfers::saveConditions()
{
    QFETCH(WebDAVFileVersion, opened);
    QFETCH(ScriptedResponse, now);
    QFETCH(int, putStatus);
    QFETCH(QByteArray, precondition);
    QFETCH(QString, failure);
    _server.setHandler([now, putStatus](const Request &r) { return r.method == "PROPFIND" ? now : answer(putStatus); });
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/docs"_s, u"a.txt"_s, QByteArray("edited"), opened)),
             failure);

    const QList<Request> &requests = _server.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().method + ' ' + requests.first().target, QByteArray("PROPFIND /dav/docs/a.txt"));
    QCOMPARE(requests.first().header("depth"), QByteArray("0"));
    const bool sent = requests.size() == 2;
    QCOMPARE(sent, failure.isEmpty() || putStatus == 412);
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

// From a file, as it goes out: the file's bytes with their length.
void TestWebDAVTransfers::streamedUpload()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.bin"_s);
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) % 251);
    writeFile(path, content);
    _server.setHandler([](const Request &) { return answer(201); });
    std::unique_ptr<UploadSource> source = runToEnd(UploadSource::open(path));
    QVERIFY(source);
    runToEnd(WebDAVService::instance().uploadFile(u"/"_s, u"big.bin"_s, *source));
    const Request put = _server.lastRequest();
    QCOMPARE(put.method + ' ' + put.target, QByteArray("PUT /dav/big.bin"));
    QCOMPARE(put.header("content-length"), QByteArray::number(content.size()));
    QVERIFY(put.body == content);

    // Its failures read as those of any upload.
    _server.setHandler([](const Request &) { return answer(507); });
    source = runToEnd(UploadSource::open(path));
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/"_s, u"big.bin"_s, *source)),
             u"WebDAVException: Upload failed (507)."_s);
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/"_s, u".env"_s, *source)),
             u"WebDAVException: Names starting with a dot are reserved."_s);
    // Nothing with a size to announce, or nothing there: no source (the caller reads such a file whole).
    QVERIFY(!runToEnd(UploadSource::open(dir.filePath(u"missing.bin"_s))));
    QVERIFY(!runToEnd(UploadSource::open(dir.path())));
}

// Its length went out with the head: a file that grows, shrinks or is rewritten after that fails
// with a message of its own, and the server never gets the whole body to store.
void TestWebDAVTransfers::fileChangingWhileItUploads_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grows") << u"grows"_s;
    QTest::newRow("shrinks") << u"shrinks"_s;
    QTest::newRow("rewritten in place") << u"rewritten"_s;
}

void TestWebDAVTransfers::fileChangingWhileItUploads()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.csv"_s);
    // Larger than the reader runs ahead, so that the change comes before the last piece is read.
    const QByteArray content = QByteArray("1;2;3\n").repeated(1 << 20);
    writeFile(path, content);
    _server.setHandler([](const Request &) { return answer(201); });
    const std::unique_ptr<UploadSource> source = runToEnd(UploadSource::open(path));
    QVERIFY(source);
    QCOMPARE(source->length(), content.size());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    if (change == u"grows") {
        QVERIFY(f.seek(f.size()));
        QCOMPARE(f.write("4;5;6\n"), 6);
    } else if (change == u"shrinks") {
        QVERIFY(f.resize(content.size() / 2));
    } else {
        QCOMPARE(f.write("9;9;9\n"), 6);
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime));
    }
    f.close();
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().uploadFile(u"/"_s, u"report.csv"_s, *source)),
             u"WebDAVException: The file changed while it was uploading."_s);
    QVERIFY(source->changed());
    QVERIFY(!source->readFailed());
    // Either no request came whole (the body was cut) or none came at all.
    for (const Request &r : _server.requests())
        QVERIFY2(r.method != "PUT", "the server got the whole body");
}

QTEST_GUILESS_MAIN(TestWebDAVTransfers)
#include "tst_webdav_transfers.moc"

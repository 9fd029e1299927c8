// The WebDAV client against real servers: rclone serve (the drive's own server), Apache mod_dav (bare,
// and with mod_deflate as Debian enables it), nginx dav-ext and lighttpd mod_webdav, which write
// hrefs, name versions and answer edge cases differently. Every test runs once per server.
#include "dav_servers.h"
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/upload_source.h>
#include <services/webdav_service.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;

namespace {

const QString user = u"shop.example"_s;
// Not Latin-1: a client that encoded Basic credentials as Latin-1 would be turned away.
const QString password = u"pä€ss:w0rd"_s;
const QDateTime seededTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);

const QList<QPair<QString, QByteArray>> seededFiles = {
    {u"docs/a b.txt"_s, "alpha"},
    {u"docs/ü€ 日本.txt"_s, "unicode!"},
    {u"docs/c++.txt"_s, "plus"},
    {u"docs/x#y.txt"_s, "hash#"},
    {u"docs/100%.txt"_s, "percent"},
    {u"docs/it's (1) & [2].txt"_s, "punctuation"},
    {u"docs/.env"_s, "SECRET=1"},
    {u"docs/sub/nested/deep.txt"_s, "deep down"},
    {u"docs/sub/.cache/x"_s, "x"},
    {u"hidden-only/.a"_s, "a"},
    {u"vantry/README.md"_s, "# docs"},
    // Text types that Debian's mod_deflate compresses, written long before they are opened.
    {u"site/index.html"_s, "<html><body>" + QByteArray("<p>Welcome to the shop.</p>\n").repeated(100) + "</body></html>"},
    {u"site/notes.txt"_s, QByteArray("first notes\n").repeated(200)},
};

QString describe(const QList<WebDAVItem> &items)
{
    QStringList out;
    for (const WebDAVItem &item : items)
        out << u"%1|%2|%3|%4"_s.arg(item.name(), item.path(), item.isDirectory() ? u"dir"_s : u"file"_s)
                   .arg(item.isDirectory() ? 0 : item.size());
    out.sort();
    return out.join(u'\n');
}

bool isApache(int kind)
{
    return kind == int(DavServer::Kind::Apache) || kind == int(DavServer::Kind::ApacheDeflate);
}

QByteArray readDisk(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestWebDAVServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanupTestCase();

    void connectAdoptsAndSaves();
    void wrongPasswordIsRejected();
    void storedTokenNoLongerValid();
    void listFolder_data();
    void listFolder();
    void listSeesChangesOnDisk();
    void quotaIsNoneWithoutRfc4331();
    void uploadDownloadAndReplace_data();
    void uploadDownloadAndReplace();
    void largeBinaryRoundTrip();
    void downloadMissingGivesNone();
    void createFolder();
    void deleteItem();
    void conditionsEachServerHonours();
    void whatEachServerNames();
    void saveOfAnUnchangedFile_data();
    void saveOfAnUnchangedFile();
    void saveNeverReplacesANewerVersion_data();
    void saveNeverReplacesANewerVersion();
    void uploadStreamsFromAFile();
    void uploadOfAFileThatGrows();

private:
    DavServer &server();
    void connectToServer();

    WebDAVTest::Stores _stores;
    std::vector<std::unique_ptr<DavServer>> _servers;
};

void TestWebDAVServers::initTestCase_data()
{
    QTest::addColumn<int>("kind");
    for (DavServer::Kind kind : DavServer::allKinds)
        QTest::newRow(qPrintable(DavServer::name(kind))) << int(kind);
}

void TestWebDAVServers::initTestCase()
{
    for (DavServer::Kind kind : DavServer::allKinds) {
        auto dav = std::make_unique<DavServer>(kind);
        const QDir data(dav->dataDir());
        for (const auto &[path, content] : seededFiles) {
            QVERIFY(data.mkpath(QFileInfo(data.filePath(path)).path()));
            QFile f(data.filePath(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            QVERIFY(f.flush()); // a write at close would move the time again
            QVERIFY(f.setFileTime(seededTime, QFileDevice::FileModificationTime));
        }
        QString error;
        QVERIFY2(dav->start(user, password, &error), qPrintable(dav->name() + u": "_s + error));
        _servers.push_back(std::move(dav));
    }
}

void TestWebDAVServers::cleanupTestCase()
{
    _servers.clear(); // each server is stopped by its own pid
}

void TestWebDAVServers::init()
{
    _stores.reset();
}

DavServer &TestWebDAVServers::server()
{
    QFETCH_GLOBAL(int, kind);
    return *_servers.at(kind);
}

void TestWebDAVServers::connectToServer()
{
    QVERIFY(runToEnd(WebDAVService::instance().connect(server().baseUrl(), user, password, u"Shop"_s,
                                                       u"42"_s)));
}

void TestWebDAVServers::connectAdoptsAndSaves()
{
    WebDAVService &dav = WebDAVService::instance();
    QString base = server().baseUrl();
    base.chop(1); // the service adds the "/"
    QVERIFY(runToEnd(dav.connect(base, user, password, u"Shop"_s, u"42"_s)));
    QCOMPARE(dav.host(), server().baseUrl());
    QCOMPARE(dav.username(), user);
    QCOMPARE(dav.token(), password);
    QCOMPARE(dav.label(), u"Shop"_s);
    QCOMPARE(dav.pageId(), u"42"_s);
    QCOMPARE(WebDAVTest::storedConnection(), QStringList({server().baseUrl(), user, password, u"42"_s, u"Shop"_s}).join(u'|'));
}

void TestWebDAVServers::wrongPasswordIsRejected()
{
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    // The Latin-1 reading of the right password must not pass either.
    for (const QString &wrong : {u"wrong"_s, QString::fromLatin1(password.toUtf8())}) {
        QCOMPARE(WebDAVTest::failureOf(
                     WebDAVService::instance().connect(server().baseUrl(), user, wrong, u"Other"_s, u"7"_s)),
                 u"WebDAVException: Cloud Drive rejected these credentials. Generate a new token and try again."_s);
    }
    // The previous connection stays, fully usable.
    QCOMPARE(dav.label(), u"Shop"_s);
    QCOMPARE(WebDAVTest::storedConnection(), QStringList({server().baseUrl(), user, password, u"42"_s, u"Shop"_s}).join(u'|'));
    QVERIFY(!runToEnd(dav.listItems(u"/docs/"_s)).isEmpty());
}

void TestWebDAVServers::storedTokenNoLongerValid()
{
    PreferencesStore::instance().setString(u"webdav_url"_s, server().baseUrl());
    PreferencesStore::instance().setString(u"webdav_user"_s, user);
    TestSupport::secureValues().insert(u"webdav_pass"_s, u"rotated-away"_s);
    WebDAVService &dav = WebDAVService::instance();
    runToEnd(dav.init());
    QVERIFY(dav.isConnected());
    try {
        runToEnd(dav.listItems(u"/"_s));
        QFAIL("listing with a stale token succeeded");
    } catch (const WebDAVException &e) {
        QCOMPARE(e.message(), u"The Cloud Drive token is no longer valid."_s);
    }
    QVERIFY(dav.isConnected()); // a rejected listing does not disconnect
    QCOMPARE(runToEnd(dav.fetchQuota()).has_value(), false);
    QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(u"/docs/a b.txt"_s)), u"WebDAVException: Delete failed (401)."_s);
    QVERIFY(QFile::exists(QDir(server().dataDir()).filePath(u"docs/a b.txt"_s)));
}

void TestWebDAVServers::listFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // sorted "name|path|kind|size" lines, or "fails: <message>"

    const QString docs = QStringList({
        u"100%.txt|/docs/100%.txt|file|7"_s,
        u"a b.txt|/docs/a b.txt|file|5"_s,
        u"c++.txt|/docs/c++.txt|file|4"_s,
        u"it's (1) & [2].txt|/docs/it's (1) & [2].txt|file|11"_s,
        u"sub|/docs/sub/|dir|0"_s,
        u"x#y.txt|/docs/x#y.txt|file|5"_s,
        u"ü€ 日本.txt|/docs/ü€ 日本.txt|file|8"_s,
    }).join(u'\n');
    QTest::newRow("folder with names to escape") << u"/docs/"_s << docs;
    QTest::newRow("nested folder, hidden folder skipped") << u"/docs/sub/"_s << u"nested|/docs/sub/nested/|dir|0"_s;
    QTest::newRow("deepest") << u"/docs/sub/nested/"_s << u"deep.txt|/docs/sub/nested/deep.txt|file|9"_s;
    QTest::newRow("only hidden entries") << u"/hidden-only/"_s << QString();
    QTest::newRow("missing folder") << u"/nope/"_s << u"fails: Server answered 404."_s;
}

void TestWebDAVServers::listFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    connectToServer();
    try {
        const QList<WebDAVItem> items = runToEnd(WebDAVService::instance().listItems(path));
        QCOMPARE(describe(items), expected);
        for (const WebDAVItem &item : items) {
            if (!item.isDirectory())
                QCOMPARE(item.modified(), seededTime);
        }
    } catch (const WebDAVException &e) {
        QCOMPARE(u"fails: "_s + e.message(), expected);
    }
}

void TestWebDAVServers::listSeesChangesOnDisk()
{
    connectToServer();
    const QList<WebDAVItem> root = runToEnd(WebDAVService::instance().listItems(u"/"_s));
    QStringList names;
    for (const WebDAVItem &item : root)
        names << item.name() + (item.isDirectory() ? u"/"_s : QString());
    QVERIFY2(names.contains(u"docs/"_s) && names.contains(u"hidden-only/"_s) && names.contains(u"vantry/"_s),
             qPrintable(names.join(u", "_s)));

    // Without a slash: rclone, nginx and lighttpd answer for the folder, Apache redirects (and we
    // follow nothing).
    QFETCH_GLOBAL(int, kind);
    try {
        const QList<WebDAVItem> docs = runToEnd(WebDAVService::instance().listItems(u"/docs"_s));
        QVERIFY(!isApache(kind));
        QCOMPARE(docs.size(), 7);
    } catch (const WebDAVException &e) {
        QVERIFY2(isApache(kind), qPrintable(e.message()));
        QCOMPARE(e.message(), u"Server answered 301."_s);
    }

    // A file made behind the server's back shows at the next listing (rclone caches folders for 1 s here).
    const QString fresh = QDir(server().dataDir()).filePath(u"hidden-only/fresh.txt"_s);
    QFile f(fresh);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("new");
    f.close();
    QThread::msleep(1200);
    QCOMPARE(describe(runToEnd(WebDAVService::instance().listItems(u"/hidden-only/"_s))),
             u"fresh.txt|/hidden-only/fresh.txt|file|3"_s);
    QVERIFY(QFile::remove(fresh));
}

void TestWebDAVServers::quotaIsNoneWithoutRfc4331()
{
    connectToServer();
    QCOMPARE(runToEnd(WebDAVService::instance().fetchQuota()).has_value(), false);
}

void TestWebDAVServers::uploadDownloadAndReplace_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"report.txt"_s;
    QTest::newRow("space and unicode") << u"Bericht für €.txt"_s;
    QTest::newRow("plus") << u"c++ notes.md"_s;
    QTest::newRow("percent") << u"50% off.txt"_s;
    // Sent escaped, these stay part of the name instead of cutting the URL.
    QTest::newRow("hash and question mark") << u"what #1?.txt"_s;
}

void TestWebDAVServers::uploadDownloadAndReplace()
{
    QFETCH(QString, name);
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    const QString onDisk = QDir(server().dataDir()).filePath(u"docs/sub/"_s + name);

    runToEnd(dav.uploadFile(u"/docs/sub"_s, name, QByteArray("first version")));
    QCOMPARE(readDisk(onDisk), QByteArray("first version"));
    runToEnd(dav.uploadFile(u"/docs/sub/"_s, name, QByteArray("second")));
    QCOMPARE(readDisk(onDisk), QByteArray("second"));
    QCOMPARE(runToEnd(dav.downloadFile(u"/docs/sub/"_s + name)), QByteArray("second"));

    // The listing gives a path that reads the same file back.
    QThread::msleep(1100);
    const QList<WebDAVItem> items = runToEnd(dav.listItems(u"/docs/sub/"_s));
    auto it = std::find_if(items.begin(), items.end(), [&](const WebDAVItem &i) { return i.name() == name; });
    QVERIFY(it != items.end());
    QCOMPARE(it->path(), u"/docs/sub/"_s + name);
    QCOMPARE(runToEnd(dav.downloadFile(it->path())), QByteArray("second"));

    runToEnd(dav.deleteItem(it->path()));
    QVERIFY(!QFile::exists(onDisk));
}

void TestWebDAVServers::largeBinaryRoundTrip()
{
    connectToServer();
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    runToEnd(WebDAVService::instance().uploadFile(u"/"_s, u"blob.bin"_s, bytes));
    QVERIFY(readDisk(QDir(server().dataDir()).filePath(u"blob.bin"_s)) == bytes);
    QVERIFY(runToEnd(WebDAVService::instance().downloadFile(u"/blob.bin"_s)) == bytes);
    runToEnd(WebDAVService::instance().deleteItem(u"/blob.bin"_s));
}

void TestWebDAVServers::downloadMissingGivesNone()
{
    connectToServer();
    QCOMPARE(runToEnd(WebDAVService::instance().downloadFile(u"/docs/no such file.txt"_s)), std::nullopt);
    QCOMPARE(runToEnd(WebDAVService::instance().downloadFile(u"/docs/a b.txt"_s)), QByteArray("alpha"));
}

void TestWebDAVServers::createFolder()
{
    QFETCH_GLOBAL(int, kind);
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    const QString made = QDir(server().dataDir()).filePath(u"Neuer Ordner €"_s);
    // The request names the folder without a trailing "/": nginx wants one (409). An existing
    // folder is "exists" everywhere else: 405, rclone's 201, or Apache's redirect to the name with
    // "/" (mod_dir, on by default in Debian).
    const QString refused = kind == int(DavServer::Kind::Nginx) ? u"WebDAVException: Could not create folder (409)."_s
                                                                : QString();
    QCOMPARE(WebDAVTest::failureOf(dav.createFolder(u"/"_s, u"Neuer Ordner €"_s)), refused);
    QCOMPARE(QFileInfo(made).isDir(), refused.isEmpty());
    QCOMPARE(WebDAVTest::failureOf(dav.createFolder(u""_s, u"Neuer Ordner €"_s)), refused);
    QVERIFY(QDir(made).isEmpty());
    QVERIFY(WebDAVTest::failureOf(dav.createFolder(u"/no/parent"_s, u"x"_s))
                .startsWith(u"WebDAVException: Could not create folder ("_s));
    QVERIFY(!QFileInfo::exists(QDir(server().dataDir()).filePath(u"no"_s)));
    // On an existing file the servers answer 405 ("exists"), which counts as done; the file stays a file.
    QCOMPARE(WebDAVTest::failureOf(dav.createFolder(u"/docs"_s, u"a b.txt"_s)), refused);
    QCOMPARE(readDisk(QDir(server().dataDir()).filePath(u"docs/a b.txt"_s)), QByteArray("alpha"));
    QDir(made).removeRecursively();
}

void TestWebDAVServers::deleteItem()
{
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    const QString file = QDir(server().dataDir()).filePath(u"docs/sub/nested/gone soon.txt"_s);
    runToEnd(dav.uploadFile(u"/docs/sub/nested/"_s, u"gone soon.txt"_s, QByteArray("bye")));
    QVERIFY(QFile::exists(file));
    QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(u"/docs/sub/nested/gone soon.txt"_s)), QString());
    QVERIFY(!QFile::exists(file));
    // Already gone (404) counts as done.
    QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(u"/docs/sub/nested/gone soon.txt"_s)), QString());
    // The guards come first and send nothing.
    QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(u"/docs/.env"_s)), u"WebDAVException: System files cannot be deleted."_s);
    QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(u"/vantry/README.md"_s)),
             u"WebDAVException: The /vantry folder is the read-only platform documentation."_s);
    QVERIFY(QFile::exists(QDir(server().dataDir()).filePath(u"docs/.env"_s)));
    QVERIFY(QFile::exists(QDir(server().dataDir()).filePath(u"vantry/README.md"_s)));

    // A folder, addressed without "/" and as the listing gives it (with "/"). Without, Apache redirects
    // and nginx refuses; the redirect must not be followed (Qt would turn it into a GET and report done).
    QFETCH_GLOBAL(int, kind);
    const QDir data(server().dataDir());
    const QString expected = kind == int(DavServer::Kind::Rclone) || kind == int(DavServer::Kind::Lighttpd)
                                 ? QString()
                             : isApache(kind) ? u"WebDAVException: Delete failed (301)."_s
                                              : u"WebDAVException: Delete failed (409)."_s;
    for (const QString &path : {u"/old folder"_s, u"/old folder/"_s}) {
        QVERIFY(data.mkpath(u"old folder/inner"_s));
        server().handOverData();
        QThread::msleep(1100); // past rclone's folder cache
        const bool slash = path.endsWith(u'/');
        QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(path)), slash ? QString() : expected);
        QCOMPARE(data.exists(u"old folder"_s), !slash && !expected.isEmpty());
    }
}

namespace {

// A PUT as another client would send it, with one extra header; the answer's status.
int putWith(const QString &url, const QByteArray &header, const QByteArray &value, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", WebDAVService::_basicAuth(user, password).toLatin1());
    request.setRawHeader(header, value);
    QNetworkReply *reply = manager.put(request, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(15000))
        return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

// What each server makes of the conditions a save carries, measured here: Apache mod_dav and
// lighttpd refuse a PUT whose If-Match or If-None-Match does not hold (412); rclone serve and nginx
// dav-ext ignore both and write. So a save also looks at the file's version itself just before it
// is sent.
void TestWebDAVServers::conditionsEachServerHonours()
{
    QFETCH_GLOBAL(int, kind);
    connectToServer();
    const bool honours = isApache(kind) || kind == int(DavServer::Kind::Lighttpd);
    const QString url = server().baseUrl() + u"docs/conditions.txt"_s;
    const QString onDisk = QDir(server().dataDir()).filePath(u"docs/conditions.txt"_s);
    runToEnd(WebDAVService::instance().uploadFile(u"/docs"_s, u"conditions.txt"_s, QByteArray("first")));

    const int ifMatch = putWith(url, "If-Match", "\"no-such-version\"", "if-match");
    QCOMPARE(ifMatch == 412, honours);
    QCOMPARE(readDisk(onDisk), honours ? QByteArray("first") : QByteArray("if-match"));
    const int ifNoneMatch = putWith(url, "If-None-Match", "*", "if-none-match");
    QCOMPARE(ifNoneMatch == 412, honours);
    QCOMPARE(readDisk(onDisk), honours ? QByteArray("first") : QByteArray("if-none-match"));
    runToEnd(WebDAVService::instance().deleteItem(u"/docs/conditions.txt"_s));
}

namespace {

struct RawAnswer
{
    int status = -1;
    QByteArray etag;
    QByteArray lastModified;
};

// A request as Qt sends it by itself (it asks for gzip unless told otherwise), followed nowhere.
RawAnswer rawRequest(const QByteArray &verb, const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", WebDAVService::_basicAuth(user, password).toLatin1());
    QNetworkReply *reply = verb == "GET" ? manager.get(request)
        : verb == "HEAD"                 ? manager.head(request)
                                         : manager.sendCustomRequest(request, verb);
    QSignalSpy done(reply, &QNetworkReply::finished);
    RawAnswer answer;
    if (!done.wait(15000))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.etag = reply->rawHeader("ETag");
    answer.lastModified = reply->rawHeader("Last-Modified");
    reply->deleteLater();
    return answer;
}

} // namespace

// What each server names of a text file's version in the head of GET and HEAD, against what a
// depth-0 PROPFIND names, and what it answers to MKCOL of an existing folder without "/".
void TestWebDAVServers::whatEachServerNames()
{
    QFETCH_GLOBAL(int, kind);
    connectToServer();
    const QString url = server().baseUrl() + u"site/index.html"_s;
    const WebDAVService::Download download = runToEnd(WebDAVService::instance().downloadVersioned(u"/site/index.html"_s));
    // nginx's dav-ext names no ETag there: its time and size serve.
    QCOMPARE(download.version.etag.isEmpty(), kind == int(DavServer::Kind::Nginx));
    QVERIFY(!download.version.etag.endsWith("-gzip\""));
    QVERIFY(download.version.modified.isValid());
    QCOMPARE(download.version.size, download.bytes->size());
    for (const char *verb : {"GET", "HEAD"}) {
        const RawAnswer head = rawRequest(verb, url);
        QCOMPARE(head.status, 200);
        if (kind == int(DavServer::Kind::Lighttpd)) {
            QCOMPARE(head.etag, QByteArray()); // nor with HEAD: no MIME types, no version
            QCOMPARE(head.lastModified, QByteArray());
        } else {
            QVERIFY(!head.lastModified.isEmpty());
            QCOMPARE(head.etag.endsWith("-gzip\""), kind == int(DavServer::Kind::ApacheDeflate));
            if (kind != int(DavServer::Kind::Nginx))
                QCOMPARE(head.etag == download.version.etag, kind != int(DavServer::Kind::ApacheDeflate));
        }
    }
    const int mkcol = rawRequest("MKCOL", server().baseUrl() + u"site"_s).status;
    const int expected = kind == int(DavServer::Kind::Rclone) ? 201 : isApache(kind) ? 301
        : kind == int(DavServer::Kind::Nginx)                ? 409
                                                             : 405;
    QCOMPARE(mkcol, expected);
}

void TestWebDAVServers::saveOfAnUnchangedFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("html") << u"/site/index.html"_s;
    QTest::newRow("plain text") << u"/site/notes.txt"_s;
}

// The editor's road on a file that nobody else touched since it was opened: the save goes
// through, also where the server compresses what it sends (and names that with an ETag of its own).
void TestWebDAVServers::saveOfAnUnchangedFile()
{
    QFETCH(QString, path);
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    const WebDAVService::Download opened = runToEnd(dav.downloadVersioned(path));
    QVERIFY(opened.bytes && !opened.bytes->isEmpty());
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    QCOMPARE(WebDAVTest::failureOf(dav.uploadFile(u"/site"_s, name, QByteArray("saved by the merchant"), opened.version)),
             QString());
    QCOMPARE(readDisk(QDir(server().dataDir()).filePath(path.mid(1))), QByteArray("saved by the merchant"));
}

void TestWebDAVServers::saveNeverReplacesANewerVersion_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another client does between the open and the save
    QTest::newRow("nothing") << u"nothing"_s;
    QTest::newRow("changed") << u"changed"_s;
    QTest::newRow("deleted") << u"deleted"_s;
    QTest::newRow("created") << u"created"_s;
}

// An agent works on the same drive over WebDAV: a save over a version that is no longer the one
// opened is refused and the agent's work stays; otherwise the save goes through.
void TestWebDAVServers::saveNeverReplacesANewerVersion()
{
    QFETCH(QString, meanwhile);
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    const QString name = u"edited by two %1.txt"_s.arg(meanwhile);
    const QString path = u"/docs/"_s + name;
    const QString onDisk = QDir(server().dataDir()).filePath(u"docs/"_s + name);
    if (meanwhile != u"created")
        runToEnd(dav.uploadFile(u"/docs"_s, name, QByteArray("as opened")));

    const WebDAVService::Download opened = runToEnd(dav.downloadVersioned(path));
    QCOMPARE(opened.version.exists, meanwhile != u"created");
    // Another length, as a same-length change within the same second leaves nginx's ETag as it was.
    if (meanwhile == u"changed" || meanwhile == u"created")
        runToEnd(dav.uploadFile(u"/docs"_s, name, QByteArray("the agent's version")));
    else if (meanwhile == u"deleted")
        runToEnd(dav.deleteItem(path));

    const QString failure = WebDAVTest::failureOf(dav.uploadFile(u"/docs"_s, name, QByteArray("merchant"), opened.version));
    if (meanwhile == u"nothing") {
        QCOMPARE(failure, QString());
        QCOMPARE(readDisk(onDisk), QByteArray("merchant"));
    } else {
        QCOMPARE(failure, u"WebDAVConflict: The file changed on the Cloud Drive after it was opened."_s);
        QCOMPARE(readDisk(onDisk), meanwhile == u"deleted" ? QByteArray("<missing>") : QByteArray("the agent's version"));
    }
    QFile::remove(onDisk);
}

// Streamed from a file, the server gets the file's bytes.
void TestWebDAVServers::uploadStreamsFromAFile()
{
    connectToServer();
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray bytes(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    QRandomGenerator rng(11);
    rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.flush());
    const std::unique_ptr<UploadSource> source = runToEnd(UploadSource::open(file.fileName()));
    QVERIFY(source);
    runToEnd(WebDAVService::instance().uploadFile(u"/docs/sub"_s, u"streamed.bin"_s, *source));
    const QString onDisk = QDir(server().dataDir()).filePath(u"docs/sub/streamed.bin"_s);
    QVERIFY(readDisk(onDisk) == bytes);
    runToEnd(WebDAVService::instance().deleteItem(u"/docs/sub/streamed.bin"_s));
}

// A file that grows once its upload has begun (its length went out with the head) is never
// reported as uploaded, and the server never gets its whole length of it.
void TestWebDAVServers::uploadOfAFileThatGrows()
{
    QFETCH_GLOBAL(int, kind);
    connectToServer();
    WebDAVService &dav = WebDAVService::instance();
    const QString onDisk = QDir(server().dataDir()).filePath(u"docs/growing.log"_s);
    runToEnd(dav.uploadFile(u"/docs"_s, u"growing.log"_s, QByteArray("the copy before")));

    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray lines = QByteArray("a line of the log\n").repeated(256 * 1024); // 4.5 MiB
    QCOMPARE(file.write(lines), lines.size());
    QVERIFY(file.flush());
    const std::unique_ptr<UploadSource> source = runToEnd(UploadSource::open(file.fileName()));
    QVERIFY(source);
    QCOMPARE(source->length(), lines.size());
    QCOMPARE(file.write("one more line\n"), 14);
    QVERIFY(file.flush());
    QCOMPARE(WebDAVTest::failureOf(dav.uploadFile(u"/docs"_s, u"growing.log"_s, *source)),
             u"WebDAVException: The file changed while it was uploading."_s);
    // The servers store a PUT's body aside and keep the copy before when it does not come whole;
    // rclone serve writes into the file as the body arrives and keeps the part that came.
    const QByteArray kept = readDisk(onDisk);
    if (kind == int(DavServer::Kind::Rclone))
        QVERIFY2(kept.size() < lines.size() && lines.startsWith(kept), qPrintable(QString::number(kept.size())));
    else
        QCOMPARE(kept, QByteArray("the copy before"));
    QFile::remove(onDisk);
}

QTEST_GUILESS_MAIN(TestWebDAVServers)
#include "tst_webdav_servers.moc"

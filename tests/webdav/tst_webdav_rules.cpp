// The drive's path rules, the request URL and header, and the readers of WebDAV answers, without a network.
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/webdav_multistatus.h>
#include <services/webdav_service.h>

#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;

namespace {

struct Row
{
    QString name;
    QString path;
    bool isDirectory;
    qint64 size;
};

QString describe(const QList<WebDAVItem> &items)
{
    QStringList out;
    for (const WebDAVItem &item : items)
        out << u"%1|%2|%3|%4"_s.arg(item.name(), item.path(), item.isDirectory() ? u"dir"_s : u"file"_s)
                   .arg(item.size());
    return out.join(u'\n');
}

// Reads one answer, split at the given byte positions, as it would arrive from the network.
QList<WebDAVItem> readListing(const QString &folder, const QByteArray &body, const QList<qsizetype> &cuts = {})
{
    WebDAVXml::ListingReader reader(folder);
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        reader.addData(body.mid(at, cut - at));
        at = cut;
    }
    reader.addData(body.mid(at));
    reader.finish();
    return reader.takeItems();
}

QByteArray response(const QByteArray &href, const QByteArray &props = "<D:resourcetype/>")
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props
        + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

QByteArray multistatus(const QByteArray &responses)
{
    return WebDAVTest::multistatus(responses).body;
}

} // namespace

class TestWebDAVRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isHidden_data();
    void isHidden();
    void isReadOnlyPath_data();
    void isReadOnlyPath();
    void basicAuth_data();
    void basicAuth();
    void resolve_data();
    void resolve();
    void remotePath();
    void defaultTimeouts();

    void httpDate_data();
    void httpDate();
    void decodeHref_data();
    void decodeHref();

    void listing_data();
    void listing();
    void listingKeepsDocumentOrderOfNestedResponses();
    void listingMissingAndBadProperties();
    void listingAtEverySplit();
    void listingFailures_data();
    void listingFailures();
    void listingIgnoresDeclaredEncoding();

    void properties_data();
    void properties();
    void nestingDepth_data();
    void nestingDepth();

private:
    WebDAVTest::Stores _stores;
};

void TestWebDAVRules::isHidden_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::newRow(".git") << u".git"_s << true;
    QTest::newRow("a.git") << u"a.git"_s << false;
    QTest::newRow(".") << u"."_s << true;
    QTest::newRow("empty") << QString() << false;
}

void TestWebDAVRules::isHidden()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QCOMPARE(WebDAVService::isHidden(name), hidden);
}

void TestWebDAVRules::isReadOnlyPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("vantry") << u"vantry"_s << true;
    QTest::newRow("/vantry") << u"/vantry"_s << true;
    QTest::newRow("/vantry/") << u"/vantry/"_s << true;
    QTest::newRow("/vantry/docs/a.md") << u"/vantry/docs/a.md"_s << true;
    QTest::newRow("vantry/a.md") << u"vantry/a.md"_s << true;
    QTest::newRow("/Vantry/a") << u"/Vantry/a"_s << false;
    QTest::newRow("/a/vantry/") << u"/a/vantry/"_s << false;
    QTest::newRow("/vantryx") << u"/vantryx"_s << false;
    QTest::newRow("/vantry-docs/a") << u"/vantry-docs/a"_s << false;
    QTest::newRow("/") << u"/"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestWebDAVRules::isReadOnlyPath()
{
    QFETCH(QString, path);
    QFETCH(bool, readOnly);
    QCOMPARE(WebDAVService::isReadOnlyPath(path), readOnly);
}

void TestWebDAVRules::basicAuth_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("header");
    QTest::newRow("rfc 7617 example") << u"Aladdin"_s << u"open sesame"_s << u"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="_s;
    // UTF-8, not Latin-1: "€" has no Latin-1 form at all.
    QTest::newRow("euro sign") << u"shop.example"_s << u"p€ss"_s << u"Basic c2hvcC5leGFtcGxlOnDigqxzcw=="_s;
    QTest::newRow("umlaut is two bytes") << u"ü"_s << u"x"_s << u"Basic w7w6eA=="_s;
    QTest::newRow("colon in password") << u"u"_s << u"a:b"_s << u"Basic dTphOmI="_s;
    QTest::newRow("empty") << QString() << QString() << u"Basic Og=="_s;
}

void TestWebDAVRules::basicAuth()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, header);
    QCOMPARE(WebDAVService::_basicAuth(user, password), header);
}

void TestWebDAVRules::resolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    const QString base = u"https://dav.example.com/"_s;
    QTest::newRow("root") << u"/"_s << base;
    QTest::newRow("empty") << QString() << base;
    QTest::newRow("leading slash dropped once") << u"/docs/a.txt"_s << base + u"docs/a.txt"_s;
    QTest::newRow("no leading slash") << u"docs/"_s << base + u"docs/"_s;
    QTest::newRow("two leading slashes") << u"//docs"_s << base + u"/docs"_s;
    QTest::newRow("space") << u"/a b.txt"_s << base + u"a%20b.txt"_s;
    QTest::newRow("umlaut as UTF-8") << u"/ü.txt"_s << base + u"%C3%BC.txt"_s;
    QTest::newRow("percent") << u"/100%.txt"_s << base + u"100%25.txt"_s;
    // A name holding "#" or "?" must stay one name, not become a fragment or a query of another file.
    QTest::newRow("hash") << u"/a #b.txt"_s << base + u"a%20%23b.txt"_s;
    QTest::newRow("question mark") << u"/what?.txt"_s << base + u"what%3F.txt"_s;
    QTest::newRow("sub-delims stay") << u"/!$&'()*+,;=:@-._~"_s << base + u"!$&'()*+,;=:@-._~"_s;
    QTest::newRow("others escaped") << u"/\"<>[]\\^`{|}"_s << base + u"%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"_s;
    QTest::newRow("emoji") << u"/\U0001F600"_s << base + u"%F0%9F%98%80"_s;
}

void TestWebDAVRules::resolve()
{
    QFETCH(QString, path);
    QFETCH(QString, url);
    _stores.reset();
    PreferencesStore::instance().setString(u"webdav_url"_s, u"https://dav.example.com/"_s);
    PreferencesStore::instance().setString(u"webdav_user"_s, u"shop.example"_s);
    TestSupport::secureValues().insert(u"webdav_pass"_s, u"tok"_s);
    runToEnd(WebDAVService::instance().init());

    const QUrl resolved = WebDAVService::instance()._resolve(path);
    QVERIFY(resolved.isValid());
    QCOMPARE(QString::fromLatin1(resolved.toEncoded()), url);
    QVERIFY(!resolved.hasFragment());
    QVERIFY(!resolved.hasQuery());
}

void TestWebDAVRules::remotePath()
{
    _stores.reset();
    WebDAVService &dav = WebDAVService::instance();
    QCOMPARE(dav.remotePath(), std::nullopt);
    // Only the user counts, whatever else is stored.
    PreferencesStore::instance().setString(u"webdav_user"_s, u"shop.example"_s);
    runToEnd(dav.init());
    QVERIFY(!dav.isConnected());
    QCOMPARE(dav.remotePath(), u"sites/shop.example/"_s);
}

void TestWebDAVRules::defaultTimeouts()
{
    QCOMPARE(WebDAVService::defaultConnectTimeout, std::chrono::milliseconds(15000));
    QCOMPARE(WebDAVService::defaultQuotaTimeout, std::chrono::milliseconds(10000));
    QCOMPARE(WebDAVService::instance().connectTimeout(), std::chrono::milliseconds(15000));
    QCOMPARE(WebDAVService::instance().quotaTimeout(), std::chrono::milliseconds(10000));
}

void TestWebDAVRules::httpDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: does not parse
    const QDateTime nov1994(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("IMF-fixdate") << u"Sun, 06 Nov 1994 08:49:37 GMT"_s << nov1994;
    QTest::newRow("RFC 850") << u"Sunday, 06-Nov-94 08:49:37 GMT"_s << nov1994;
    QTest::newRow("asctime, space-padded day") << u"Sun Nov  6 08:49:37 1994"_s << nov1994;
    QTest::newRow("asctime, two-digit day") << u"Sun Nov 06 08:49:37 1994"_s << nov1994;
    QTest::newRow("leap day") << u"Thu, 29 Feb 2024 23:59:59 GMT"_s
                              << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("RFC 850 recent year") << u"Friday, 01-Mar-24 00:00:00 GMT"_s
                                         << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("yesterday") << u"yesterday"_s << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
    QTest::newRow("ISO 8601") << u"1994-11-06T08:49:37Z"_s << QDateTime();
    QTest::newRow("no GMT") << u"Sun, 06 Nov 1994 08:49:37"_s << QDateTime();
    QTest::newRow("other zone") << u"Sun, 06 Nov 1994 08:49:37 UTC"_s << QDateTime();
    QTest::newRow("trailing text") << u"Sun, 06 Nov 1994 08:49:37 GMT x"_s << QDateTime();
    QTest::newRow("30 February") << u"Sun, 30 Feb 1994 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("hour 24") << u"Sun, 06 Nov 1994 24:00:00 GMT"_s << QDateTime();
    QTest::newRow("one-digit day in IMF") << u"Sun, 6 Nov 1994 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("lower-case month") << u"Sun, 06 nov 1994 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("long day in IMF") << u"Sunday, 06 Nov 1994 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("unknown day") << u"Sux, 06 Nov 1994 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("unknown month") << u"Sun, 06 Nox 1994 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("letter in the year") << u"Sun, 06 Nov 19x4 08:49:37 GMT"_s << QDateTime();
    QTest::newRow("second 60") << u"Sun, 06 Nov 1994 08:49:60 GMT"_s << QDateTime();
    QTest::newRow("non-ASCII day") << u"Sün, 06 Nov 1994 08:49:37 GMT"_s << QDateTime();
}

void TestWebDAVRules::httpDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = WebDAVXml::parseHttpDate(text);
    // Read from UTF-8 bytes (as a listing reads it), the same.
    QCOMPARE(WebDAVXml::parseHttpDate(QByteArrayView(text.toUtf8())), parsed);
    if (!expected.isValid()) {
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(*parsed, expected);
    QCOMPARE(parsed->timeSpec(), Qt::UTC);
}

void TestWebDAVRules::decodeHref_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("decoded"); // null: fails
    QTest::newRow("plain") << u"/docs/a.txt"_s << u"/docs/a.txt"_s;
    QTest::newRow("space") << u"/docs/a%20b.txt"_s << u"/docs/a b.txt"_s;
    QTest::newRow("lower-case escapes (Apache)") << u"/%c3%bc/a%2bb"_s << u"/ü/a+b"_s;
    QTest::newRow("plus stays plus") << u"/c++.txt"_s << u"/c++.txt"_s;
    QTest::newRow("encoded percent") << u"/100%25.txt"_s << u"/100%.txt"_s;
    QTest::newRow("raw non-ASCII kept") << u"/ü%20x"_s << u"/ü x"_s;
    QTest::newRow("full URL") << u"http://127.0.0.1:8080/docs/a%20b.txt"_s << u"/docs/a b.txt"_s;
    QTest::newRow("full URL without path") << u"https://dav.example.com"_s << u"/"_s;
    QTest::newRow("colon in a path is no scheme") << u"/a://b"_s << u"/a://b"_s;
    QTest::newRow("lone percent") << u"/100%.txt"_s << QString();
    QTest::newRow("short escape at end") << u"/a%2"_s << QString();
    QTest::newRow("non-hex escape") << u"/a%zz"_s << QString();
    QTest::newRow("escape of bad UTF-8") << u"/a%ff"_s << QString();
    QTest::newRow("cut UTF-8 sequence") << u"/a%C3"_s << QString();
    QTest::newRow("overlong slash") << u"/a%C0%AF"_s << QString();
    // Plain runs are read sixteen bytes at a time: escapes and characters on either side of that step.
    QTest::newRow("escape after a long plain run") << u"/abcdefghijklmnop%C3%BCq.txt"_s << u"/abcdefghijklmnopüq.txt"_s;
    QTest::newRow("escape at byte 16") << u"/abcdefghijklmn%20%20op"_s << u"/abcdefghijklmn  op"_s;
    QTest::newRow("raw character at byte 16") << u"/abcdefghijklmnoü/abcdefghijklmnop"_s << u"/abcdefghijklmnoü/abcdefghijklmnop"_s;
    QTest::newRow("four-byte character") << u"/abcdefghijklmnop%F0%9F%98%80"_s << u"/abcdefghijklmnop\U0001F600"_s;
    QTest::newRow("byte order mark dropped") << u"%EF%BB%BF/abcdefghijklmnop"_s << u"/abcdefghijklmnop"_s;
    QTest::newRow("broken escape after a long plain run") << u"/abcdefghijklmnopq%zz"_s << QString();
    QTest::newRow("cut sequence after a long plain run") << u"/abcdefghijklmnopqrstuvwxyz%E2%82"_s << QString();
}

void TestWebDAVRules::decodeHref()
{
    QFETCH(QString, href);
    QFETCH(QString, decoded);
    if (decoded.isNull()) {
        QVERIFY_THROWS_EXCEPTION(WebDAVParseError, WebDAVXml::decodeHref(href));
        return;
    }
    QCOMPARE(WebDAVXml::decodeHref(href), decoded);
}

void TestWebDAVRules::listing_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("items");

    QTest::newRow("own folder in both forms, hidden, space, subfolder")
        << u"/docs"_s
        << multistatus(response("/docs/", "<D:resourcetype><D:collection/></D:resourcetype>") + response("/docs")
                       + response("/docs/.env", "<D:getcontentlength>3</D:getcontentlength>")
                       + response("/docs/a%20b.txt", "<D:getcontentlength>5</D:getcontentlength>")
                       + response("/docs/sub/", "<D:resourcetype><D:collection/></D:resourcetype>"))
        << u"a b.txt|/docs/a b.txt|file|5\nsub|/docs/sub/|dir|0"_s;
    QTest::newRow("folder passed with slash skips only that form")
        << u"/docs/"_s << multistatus(response("/docs/") + response("/docs"))
        << u"docs|/docs|file|0"_s;
    QTest::newRow("plus and unicode")
        << u"/"_s << multistatus(response("/") + response("/c++.txt") + response("/%C3%BC%E2%82%AC.txt"))
        << u"c++.txt|/c++.txt|file|0\nü€.txt|/ü€.txt|file|0"_s;
    QTest::newRow("only hidden entries") << u"/x/"_s
                                         << multistatus(response("/x/") + response("/x/.a") + response("/x/.b/"))
                                         << QString();
    QTest::newRow("no namespace prefix")
        << u"/"_s
        << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/a</href><propstat><prop>"
                      "<getcontentlength>7</getcontentlength></prop></propstat></response></multistatus>")
        << u"a|/a|file|7"_s;
    QTest::newRow("other prefixes, lighttpd-like")
        << u"/"_s
        << QByteArray("<d:multistatus xmlns:d=\"DAV:\" xmlns:lp1=\"DAV:\"><d:response><d:href>/f/</d:href>"
                      "<d:propstat><d:prop><lp1:resourcetype><lp1:collection/></lp1:resourcetype>"
                      "<lp1:getcontentlength>4096</lp1:getcontentlength></d:prop></d:propstat></d:response>"
                      "</d:multistatus>")
        << u"f|/f/|dir|4096"_s;
    QTest::newRow("undeclared prefix matches by local name")
        << u"/"_s
        << QByteArray("<x:multistatus><x:response><x:href>/a</x:href><x:propstat><x:prop/></x:propstat>"
                      "</x:response></x:multistatus>")
        << u"a|/a|file|0"_s;
    QTest::newRow("full-URL hrefs") << u"/docs/"_s
                                    << multistatus(response("http://127.0.0.1:1/docs/")
                                                   + response("https://dav.example.com/docs/a%20b"))
                                    << u"a b|/docs/a b|file|0"_s;
    QTest::newRow("href trimmed, CDATA and entities joined")
        << u"/"_s
        << multistatus("<D:response><D:href>\n  /a<![CDATA[&b]]>&amp;c  \n</D:href><D:propstat><D:prop/>"
                       "</D:propstat></D:response>")
        << u"a&b&c|/a&b&c|file|0"_s;
    QTest::newRow("first propstat without prop skips the response")
        << u"/"_s
        << multistatus("<D:response><D:href>/a</D:href><D:propstat><D:status>HTTP/1.1 200 OK</D:status>"
                       "</D:propstat><D:propstat><D:prop/></D:propstat></D:response>")
        << QString();
    QTest::newRow("first propstat counts whatever its status")
        << u"/"_s
        << multistatus("<D:response><D:href>/a</D:href><D:propstat><D:prop><D:getcontentlength>1"
                       "</D:getcontentlength></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
                       "<D:propstat><D:prop><D:getcontentlength>2</D:getcontentlength></D:prop></D:propstat>"
                       "</D:response>")
        << u"a|/a|file|1"_s;
    QTest::newRow("only the first child of each kind")
        << u"/"_s
        << multistatus("<D:response><D:href>/a</D:href><D:href>/b</D:href><D:propstat><D:prop>"
                       "<D:resourcetype/><D:resourcetype><D:collection/></D:resourcetype>"
                       "<D:getcontentlength>1</D:getcontentlength><D:getcontentlength>2</D:getcontentlength>"
                       "</D:prop></D:propstat></D:response>")
        << u"a|/a|file|1"_s;
    QTest::newRow("href and prop must be children, not deeper")
        << u"/"_s
        << multistatus("<D:response><D:x><D:href>/deep</D:href></D:x><D:propstat><D:prop/></D:propstat>"
                       "</D:response><D:response><D:href>/b</D:href><D:x><D:propstat><D:prop/></D:propstat>"
                       "</D:x></D:response>")
        << QString();
    QTest::newRow("responses at any depth")
        << u"/"_s
        << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:wrapper>" + response("/a") + "</D:wrapper></D:multistatus>")
        << u"a|/a|file|0"_s;
    QTest::newRow("responses without href or propstat skipped")
        << u"/"_s
        << multistatus("<D:response><D:propstat><D:prop/></D:propstat></D:response>"
                       "<D:response><D:href>  </D:href><D:propstat><D:prop/></D:propstat></D:response>"
                       "<D:response><D:href>/n</D:href></D:response>" + response("/ok"))
        << u"ok|/ok|file|0"_s;
    QTest::newRow("size forms")
        << u"/"_s
        << multistatus(response("/a", "<D:getcontentlength> 12 </D:getcontentlength>")
                       + response("/b", "<D:getcontentlength>1.5</D:getcontentlength>")
                       + response("/c", "<D:getcontentlength>0x10</D:getcontentlength>")
                       + response("/d", "<D:getcontentlength>99999999999999999999</D:getcontentlength>")
                       + response("/e", "<D:getcontentlength>68719476736</D:getcontentlength>"))
        << u"a|/a|file|12\nb|/b|file|0\nc|/c|file|0\nd|/d|file|0\ne|/e|file|68719476736"_s;
    QTest::newRow("malformed escape in a skipped response is not read")
        << u"/"_s
        << multistatus("<D:response><D:href>/bad%zz</D:href></D:response>" + response("/ok"))
        << u"ok|/ok|file|0"_s;
}

void TestWebDAVRules::listing()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, body);
    QFETCH(QString, items);
    QCOMPARE(describe(readListing(folder, body)), items);
}

void TestWebDAVRules::listingKeepsDocumentOrderOfNestedResponses()
{
    // A response inside another ends first; the outer one still comes first, as in document order.
    const QByteArray body = multistatus(
        "<D:response><D:href>/outer</D:href><D:propstat><D:prop><D:x>" + response("/inner")
        + "</D:x></D:prop></D:propstat></D:response>" + response("/last"));
    QCOMPARE(describe(readListing(u"/"_s, body)), u"outer|/outer|file|0\ninner|/inner|file|0\nlast|/last|file|0"_s);
}

void TestWebDAVRules::listingMissingAndBadProperties()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QList<WebDAVItem> items = readListing(
        u"/"_s,
        multistatus(response("/dated", "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>")
                    + response("/yesterday", "<D:getlastmodified>yesterday</D:getlastmodified>")
                    + response("/none", "")));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].modified(), QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    for (int i : {1, 2}) {
        QVERIFY(items[i].modified() >= before && items[i].modified() <= after);
        QCOMPARE(items[i].modified().timeSpec(), Qt::LocalTime);
        QCOMPARE(items[i].size(), 0);
        QVERIFY(!items[i].isDirectory());
    }
}

void TestWebDAVRules::listingAtEverySplit()
{
    // The answer arrives in pieces; a cut anywhere, even inside a UTF-8 character, reads the same.
    const QByteArray body = multistatus(response("/d/", "<D:resourcetype><D:collection/></D:resourcetype>")
                                        + response("/d/%C3%BC%20x", "<D:getcontentlength>3</D:getcontentlength>")
                                        + response("/d/ä€", "<D:getcontentlength>4</D:getcontentlength>"));
    const QString expected = u"ü x|/d/ü x|file|3\nä€|/d/ä€|file|4"_s;
    for (qsizetype cut = 0; cut <= body.size(); ++cut)
        QCOMPARE(describe(readListing(u"/d/"_s, body, {cut})), expected);
    for (qsizetype cut = 1; cut + 7 <= body.size(); cut += 3)
        QCOMPARE(describe(readListing(u"/d/"_s, body, {cut, cut + 1, cut + 7})), expected);
}

void TestWebDAVRules::listingFailures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QByteArray good = response("/a") + response("/b");
    QTest::newRow("empty body") << QByteArray() << u"XML error"_s;
    QTest::newRow("not XML") << QByteArray("Internal error") << u"XML error"_s;
    QTest::newRow("cut off") << multistatus(good).chopped(20) << u"Premature end of document"_s;
    QTest::newRow("mismatched tag") << multistatus(good).replace("</D:href>", "</D:hraf>") << u"XML error"_s;
    QTest::newRow("second root") << multistatus(good) + "<D:multistatus/>" << u"Extra content"_s;
    QTest::newRow("half a tag after the root") << multistatus(good) + "<x" << u"XML error"_s;
    QTest::newRow("invalid UTF-8") << multistatus(response("/\xff")) << u"not valid UTF-8"_s;
    QTest::newRow("ends inside a character") << multistatus(good) + "\xc3" << u"not valid UTF-8"_s;
    QTest::newRow("surrogate in UTF-8") << multistatus(response("/\xed\xa0\x80")) << u"not valid UTF-8"_s;
    QTest::newRow("undeclared entity") << multistatus(response("/&nope;")) << u"XML error"_s;
    QTest::newRow("broken escape after good entries")
        << multistatus(good + response("/c%zz")) << u"Illegal percent encoding"_s;
    QTest::newRow("escape of bad UTF-8") << multistatus(response("/%ff")) << u"Invalid UTF-8"_s;
}

void TestWebDAVRules::listingFailures()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    for (bool pieces : {false, true}) {
        WebDAVXml::ListingReader reader(u"/"_s);
        if (pieces) {
            for (qsizetype i = 0; i < body.size(); i += 5)
                reader.addData(body.mid(i, 5));
        } else {
            reader.addData(body);
        }
        try {
            reader.finish();
            QFAIL("finish() accepted a broken answer");
        } catch (const WebDAVParseError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
}

void TestWebDAVRules::listingIgnoresDeclaredEncoding()
{
    // The body is read as UTF-8 whatever the declaration says.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><D:multistatus xmlns:D=\"DAV:\">"
        + response("/\xc3\xbc") + "</D:multistatus>";
    QCOMPARE(describe(readListing(u"/"_s, body)), u"ü|/ü|file|0"_s);
}

void TestWebDAVRules::properties_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("used"); // null: none
    auto quota = [](const QByteArray &props, const QByteArray &status = "200 OK") {
        return multistatus("<D:response><D:href>/</D:href><D:propstat><D:prop>" + props
                           + "</D:prop><D:status>HTTP/1.1 " + status + "</D:status></D:propstat></D:response>");
    };
    QTest::newRow("used only") << quota("<D:quota-used-bytes>1234</D:quota-used-bytes>") << u"1234"_s;
    QTest::newRow("both, trimmed")
        << quota("<D:quota-available-bytes>5</D:quota-available-bytes><D:quota-used-bytes> 77 </D:quota-used-bytes>")
        << u"77"_s;
    QTest::newRow("empty values (404 propstat)")
        << quota("<D:quota-used-bytes/><D:quota-available-bytes/>", "404 Not Found") << QString();
    QTest::newRow("empty then filled")
        << multistatus("<D:response><D:quota-used-bytes> </D:quota-used-bytes><x:quota-used-bytes xmlns:x=\"DAV:\">9"
                       "</x:quota-used-bytes><D:quota-used-bytes>10</D:quota-used-bytes></D:response>")
        << u"9"_s;
    QTest::newRow("outer element first in document order")
        << multistatus("<D:quota-used-bytes>1<D:quota-used-bytes>2</D:quota-used-bytes></D:quota-used-bytes>")
        << u"12"_s;
    QTest::newRow("not asked") << quota("<D:getcontentlength>5</D:getcontentlength>") << QString();
}

void TestWebDAVRules::properties()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, used);
    WebDAVXml::PropertyReader reader({u"quota-used-bytes"_s, u"quota-available-bytes"_s});
    reader.addData(body);
    reader.finish();
    QCOMPARE(reader.value(u"quota-used-bytes"_s).value_or(QString()), used);
    QCOMPARE(reader.value(u"quota-used-bytes"_s).has_value(), !used.isNull());
}

void TestWebDAVRules::nestingDepth_data()
{
    QTest::addColumn<bool>("listing");
    QTest::addColumn<int>("depth"); // elements open at the deepest point, the root included
    QTest::addColumn<bool>("refused");
    for (bool listing : {true, false}) {
        const char *reader = listing ? "listing" : "quota";
        QTest::addRow("%s at the limit", reader) << listing << WebDAVXml::DocumentReader::maxDepth << false;
        QTest::addRow("%s one deeper", reader) << listing << WebDAVXml::DocumentReader::maxDepth + 1 << true;
        // Once took seconds on the UI thread: every piece of text walked every open element.
        QTest::addRow("%s 160,000 deep", reader) << listing << 160000 << true;
    }
}

void TestWebDAVRules::nestingDepth()
{
    QFETCH(bool, listing);
    QFETCH(int, depth);
    QFETCH(bool, refused);
    // One response whose property holds a tower of elements with text at every level.
    const QByteArray open = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href><D:propstat><D:prop>"
                            "<D:quota-used-bytes>";
    const int tower = depth - 6; // below multistatus, response, propstat, prop, quota-used-bytes; above y
    QByteArray body = open;
    for (int i = 0; i < tower; ++i)
        body += "<x>1";
    body += "<y>7</y>";
    for (int i = 0; i < tower; ++i)
        body += "</x>";
    body += "</D:quota-used-bytes></D:prop></D:propstat></D:response></D:multistatus>";

    std::unique_ptr<WebDAVXml::DocumentReader> reader;
    if (listing)
        reader = std::make_unique<WebDAVXml::ListingReader>(u"/"_s);
    else
        reader = std::make_unique<WebDAVXml::PropertyReader>(QStringList{u"quota-used-bytes"_s});
    for (qsizetype i = 0; i < body.size(); i += 4096)
        reader->addData(body.mid(i, 4096));
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(WebDAVParseError, reader->finish());
        return;
    }
    reader->finish();
    if (listing) {
        QCOMPARE(describe(static_cast<WebDAVXml::ListingReader &>(*reader).takeItems()), u"a|/a|file|0"_s);
    } else {
        const QString used = QString(tower, u'1') + u'7';
        QCOMPARE(static_cast<WebDAVXml::PropertyReader &>(*reader).value(u"quota-used-bytes"_s), used);
    }
}

QTEST_GUILESS_MAIN(TestWebDAVRules)
#include "tst_webdav_rules.moc"

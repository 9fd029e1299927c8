// The devserver's drive side over loopback: access answers, drive tokens, the real rclone serves
// behind each site's address, the read-only documentation folder, domain moves, the plan status,
// and what is left of it all when the devserver stops or dies.

#include "devserver_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
using TestSupport::DevServerFixture;

namespace {

using Form = QList<std::pair<QString, QString>>;

// Gives the token nested under "feedback"; an empty string when the answer shows none, because a
// missing key yields an empty object and then an empty string, so callers use isEmpty() to mean
// "no token shown".
QString tokenOf(const QJsonObject &answer)
{
    return answer.value(u"feedback"_s).toObject().value(u"token"_s).toString();
}

// Builds an HTTP Basic Authorization value from "user:token" in UTF-8 and Base64, e.g. user "a"
// and token "b" give "Basic YTpi".
QByteArray basic(const QString &user, const QString &token)
{
    return "Basic " + (user + u':' + token).toUtf8().toBase64();
}

// One request written byte for byte as given (target, Host and all), for the spellings a URL class
// would tidy up; the answer's status (0: none).
int rawRequest(quint16 port, const QByteArray &method, const QByteArray &target, const QByteArray &host,
               const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Gives up after 10 s without a connection, and then reports status 0.
    if (!socket.waitForConnected(10000))
        return 0;
    // The Host header is sent exactly as passed, so a row can send a Host that differs from the
    // address it connects to.
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    // With a zero body length and "Connection: close", the server neither waits for a body nor
    // keeps the socket open.
    socket.write(head + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Reads until the first CRLF has arrived, or until 30 s pass with nothing new, since only the
    // status line is needed.
    while (!answer.contains("\r\n") && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(30000)))
        answer += socket.readAll();
    // Cuts the text before the first CRLF; with no CRLF, indexOf gives -1, which is clamped to 0,
    // so the line is empty and the result is 0. "HTTP/1.1 207 Multi-Status" splits into three
    // parts, and the second gives 207.
    const QList<QByteArray> statusLine = answer.first(qMax<qsizetype>(answer.indexOf("\r\n"), 0)).split(' ');
    return statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
}

// Lists the names in a folder without "." and "..", sorted so the list compares directly with
// theDocs; a missing folder gives an empty list.
QStringList entriesOf(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// The three documentation files every drive's docs folder must hold, written in sorted order to
// match entriesOf.
const QStringList theDocs{u"README.md"_s, u"agent-rules.md"_s, u"site-structure.md"_s};

} // namespace

// The slots run in declaration order and share state: _shopHost and _shopToken come from
// firstAccessIssuesTheTokenOnce, and rotation, the domain move and the restart change them.
// Reordering the slots breaks the later tests.
class DevServerDrivesTest : public QObject
{
    Q_OBJECT

private:
    // One devserver for the whole run; it is started in initTestCase, and
    // aRestartKeepsAddressesAndTokens stops and starts it again.
    DevServerFixture _server;
    // Alice's login from initTestCase, used for every website call made as her.
    DevServerFixture::Login _alice;
    QStringList _tokens;     // every token seen: none may reach the data folder or the log
    QString _shopToken;      // the current token of site 201
    QString _shopHost;
    // The drive user equals the site's domain; theDriveFollowsTheMove changes it to the new
    // domain.
    QString _shopUser = u"alice-shop.vantry.site"_s;

    // Asks for site access, adding rotate=1 on request; every token shown is recorded so
    // onlyDigestsAreKept can search the data folder and log for it.
    std::pair<int, QJsonObject> access(const QString &pageId, bool rotate = false)
    {
        Form form{{u"pageId"_s, pageId}};
        if (rotate)
            form.append({u"rotate"_s, u"1"_s});
        auto answer = _server.website(_alice, u"webdav_access"_s, form);
        if (const QString token = tokenOf(answer.second); !token.isEmpty())
            _tokens << token;
        return answer;
    }

    // The port of the drive's address, which is the guard's port; theServeTakesOnlyTheGuard checks
    // it differs from the serve's own port.
    quint16 shopPort() const { return quint16(QUrl(_shopHost).port()); }

    // The loopback port of the rclone serve behind a site's drive, read from its command line.
    quint16 servePort(const QString &siteId) const
    {
        // Each child's arguments are read from /proc as NUL-separated strings; processes that
        // cannot be read are skipped, and 0 means no serve matched.
        for (qint64 pid : _server.childPids()) {
            QFile file(u"/proc/%1/cmdline"_s.arg(pid));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> arguments = file.readAll().split('\0');
            const QByteArray folder = "/drives/" + siteId.toUtf8();
            // A process belongs to the site when any argument ends with "/drives/<siteId>".
            const bool thisSite = std::any_of(arguments.cbegin(), arguments.cend(),
                                              [&](const QByteArray &argument) { return argument.endsWith(folder); });
            const qsizetype at = arguments.indexOf("--addr");
            if (thisSite && at >= 0 && at + 1 < arguments.size())
                return arguments[at + 1].mid(arguments[at + 1].lastIndexOf(':') + 1).toUShort();
        }
        return 0;
    }

    // Sends one WebDAV request to site 201's drive with the current user and token.
    int dav(const QByteArray &method, const QString &path, const QList<std::pair<QByteArray, QByteArray>> &headers = {},
            const QByteArray &body = {})
    {
        return DevServerFixture::davRequest(method, _shopHost + path, _shopUser, _shopToken, headers, body);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Site 202 is seeded as having had its token handed out already, site 203 has no domain,
        // site 204 carries a known token, and site 205 holds the .store address that domainMove
        // expects to find taken.
        TestSupport::SeedAccount alice{u"alice"_s, u"alice@example.test"_s, u"secret99"_s, {}, {}};
        // storage_bytes is 10 × 1024³; planStatus checks these four values.
        alice.plan = {{u"plan"_s, u"retail"_s}, {u"storage_bytes"_s, qint64(10737418240)}, {u"pack"_s, u"retail"_s},
                      {u"ai_daily_limit"_s, 100}};
        alice.sites.append({u"201"_s, u"Alice Shop"_s, u"alice-shop.vantry.site"_s,
                            {{u"index.html"_s, "<h1>Alice</h1>"}, {u"docs/readme.txt"_s, "read me"}}, false, {}, {}});
        alice.sites.append({u"202"_s, u"Alice Atelier"_s, u"alice-atelier.vantry.site"_s, {}, true, {}, {}});
        alice.sites.append({u"203"_s, u"Alice New Site"_s, QString(), {}, false, {}, {}});
        alice.sites.append({u"204"_s, u"Alice Known"_s, u"alice-known.vantry.site"_s, {}, false, u"known-token-0123"_s, {}});
        alice.sites.append({u"205"_s, u"Alice Store"_s, u"alice-shop.vantry.store"_s, {}, false, {}, {}});
        TestSupport::SeedAccount bob{u"bob"_s, u"bob@example.test"_s, u"secret99"_s, {}, {}};
        bob.sites.append({u"301"_s, u"Bob"_s, u"bob.vantry.site"_s, {}, false, {}, {}});
        _server.addAccount(alice);
        _server.addAccount(bob);
        // The seeded token is in plain text too, so it joins the list that must never reach the
        // data folder or the log.
        _tokens << u"known-token-0123"_s;
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        const auto login = _server.signIn(u"alice"_s, u"secret99"_s);
        QVERIFY(login);
        _alice = *login;
    }

    void cleanupTestCase() { _server.stop(); }

    void firstAccessIssuesTheTokenOnce()
    {
        const auto [status, first] = access(u"201"_s);
        QCOMPARE(status, 200);
        QCOMPARE(first.value(u"result"_s).toString(), u"ok"_s);
        const QJsonObject feedback = first.value(u"feedback"_s).toObject();
        _shopHost = first.value(u"host"_s).toString();
        // The address must be loopback and end with '/', so paths can be appended to it directly.
        QVERIFY2(_shopHost.startsWith(u"http://127.0.0.1:"_s) && _shopHost.endsWith(u'/'), qPrintable(_shopHost));
        QCOMPARE(feedback.value(u"host"_s).toString(), _shopHost);
        QCOMPARE(first.value(u"username"_s).toString(), _shopUser);
        QCOMPARE(feedback.value(u"username"_s).toString(), _shopUser);
        QCOMPARE(feedback.value(u"status"_s).toString(), u"issued"_s);
        _shopToken = tokenOf(first);
        // At least 32 characters.
        QVERIFY(_shopToken.size() >= 32);

        // A second access gives the same address, no token anywhere in the answer, and the status
        // "active".
        const auto [againStatus, again] = access(u"201"_s);
        QCOMPARE(againStatus, 200);
        QCOMPARE(again.value(u"host"_s).toString(), _shopHost);
        QVERIFY(!again.value(u"feedback"_s).toObject().contains(u"token"_s));
        QVERIFY(!again.contains(u"token"_s));
        QCOMPARE(again.value(u"feedback"_s).toObject().value(u"status"_s).toString(), u"active"_s);
    }

    void accessRefusals_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("feedback");
        QTest::newRow("a site without a domain") << u"203"_s << true << u"needs_domain"_s;
        QTest::newRow("someone else's site") << u"301"_s << true << u"Page not found"_s;
        QTest::newRow("no such site") << u"999"_s << true << u"Page not found"_s;
        QTest::newRow("no page id") << QString() << true << u"Missing pageId"_s;
        QTest::newRow("signed out") << u"201"_s << false << u"Not signed in"_s;
    }

    void accessRefusals()
    {
        QFETCH(QString, pageId);
        QFETCH(bool, signedIn);
        QFETCH(QString, feedback);
        // "Signed out" uses Alice's uid with a wrong login key.
        const DevServerFixture::Login login = signedIn ? _alice : DevServerFixture::Login{_alice.uid, u"wrong"_s};
        const auto [status, answer] = _server.website(login, u"webdav_access"_s, {{u"pageId"_s, pageId}});
        // A refusal still answers HTTP 200; the refusal is in result "ko" with its text as
        // feedback, and no address is given.
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(u"result"_s).toString(), u"ko"_s);
        QCOMPARE(answer.value(u"feedback"_s).toString(), feedback);
        QVERIFY(!answer.contains(u"host"_s));
    }

    void anIssuedTokenIsNeverShownAgain()
    {
        // Site 202's token was handed out before: without rotation the answer has none.
        const auto [status, answer] = access(u"202"_s);
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(u"username"_s).toString(), u"alice-atelier.vantry.site"_s);
        QVERIFY(tokenOf(answer).isEmpty());
        const QString host = answer.value(u"host"_s).toString();
        // Without the token, a guessed password is refused with 401.
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", host, u"alice-atelier.vantry.site"_s, u"guess"_s,
                                              {{"Depth", "0"}}),
                 401);
        // Rotation shows a new token, and the serve accepts it at once (207 Multi-Status).
        const auto [rotatedStatus, rotated] = access(u"202"_s, true);
        QCOMPARE(rotatedStatus, 200);
        QVERIFY(!tokenOf(rotated).isEmpty());
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", host, u"alice-atelier.vantry.site"_s, tokenOf(rotated),
                                              {{"Depth", "0"}}),
                 207);
    }

    void theServeChecksUserAndToken_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        // An empty token column means the current _shopToken.
        QTest::newRow("right user and token") << u"alice-shop.vantry.site"_s << QString() << 207;
        QTest::newRow("wrong token") << u"alice-shop.vantry.site"_s << u"not-the-token"_s << 401;
        // Another site's user with site 201's token is refused, so the token opens only with its
        // own user.
        QTest::newRow("another site's user") << u"alice-known.vantry.site"_s << QString() << 401;
    }

    void theServeChecksUserAndToken()
    {
        QFETCH(QString, user);
        QFETCH(QString, token);
        QFETCH(int, status);
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", _shopHost, user, token.isEmpty() ? _shopToken : token,
                                              {{"Depth", "1"}}),
                 status);
    }

    void aSeededKnownTokenWorks()
    {
        const auto [status, answer] = access(u"204"_s);
        QCOMPARE(status, 200);
        // The seeded token is never shown, yet the serve accepts it.
        QVERIFY(tokenOf(answer).isEmpty());
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", answer.value(u"host"_s).toString(),
                                              u"alice-known.vantry.site"_s, u"known-token-0123"_s, {{"Depth", "0"}}),
                 207);
    }

    void rotationRetiresTheOldToken()
    {
        const QString old = _shopToken;
        const auto [status, answer] = access(u"201"_s, true);
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(u"host"_s).toString(), _shopHost); // the address stays
        _shopToken = tokenOf(answer);
        QVERIFY(!_shopToken.isEmpty() && _shopToken != old);
        // The old token is refused once rotated, and the new one opens the drive.
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", _shopHost, _shopUser, old, {{"Depth", "0"}}), 401);
        QCOMPARE(dav("PROPFIND", QString(), {{"Depth", "0"}}), 207);
    }

    void docsAreReadOnly_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("status");
        QTest::newRow("read a doc") << QByteArray("GET") << u"vantry/README.md"_s << QString() << 200;
        QTest::newRow("list the docs") << QByteArray("PROPFIND") << u"vantry/"_s << QString() << 207;
        QTest::newRow("new file") << QByteArray("PUT") << u"vantry/new.md"_s << QString() << 403;
        QTest::newRow("overwrite a doc") << QByteArray("PUT") << u"vantry/README.md"_s << QString() << 403;
        QTest::newRow("new folder") << QByteArray("MKCOL") << u"vantry/sub"_s << QString() << 403;
        QTest::newRow("delete a doc") << QByteArray("DELETE") << u"vantry/README.md"_s << QString() << 403;
        QTest::newRow("delete the folder") << QByteArray("DELETE") << u"vantry"_s << QString() << 403;
        QTest::newRow("delete the root") << QByteArray("DELETE") << QString() << QString() << 403;
        QTest::newRow("move a doc out") << QByteArray("MOVE") << u"vantry/README.md"_s << u"moved.md"_s << 403;
        QTest::newRow("move a file in") << QByteArray("MOVE") << u"note.txt"_s << u"vantry/note.txt"_s << 403;
        QTest::newRow("copy a file in") << QByteArray("COPY") << u"note.txt"_s << u"vantry/note.txt"_s << 403;
        // Copying a doc out is allowed, since only the docs folder itself is guarded.
        QTest::newRow("copy a doc out") << QByteArray("COPY") << u"vantry/README.md"_s << u"copied.md"_s << 201;
        QTest::newRow("properties") << QByteArray("PROPPATCH") << u"vantry/README.md"_s << QString() << 403;
        QTest::newRow("lock a new name") << QByteArray("LOCK") << u"vantry/lock.txt"_s << QString() << 403;
        // A percent-escaped letter must not get past the guard.
        QTest::newRow("escaped letter") << QByteArray("PUT") << u"%76antry/x.txt"_s << QString() << 403;
        // The dot segments resolve into the docs folder.
        QTest::newRow("dot segments") << QByteArray("PUT") << u"docs/../vantry/x.txt"_s << QString() << 403;
        // Because _shopHost ends with '/', this path gives a double slash after the port.
        QTest::newRow("double slash") << QByteArray("PUT") << u"/vantry/x.txt"_s << QString() << 403;
        // The guard compares case-sensitively, so "Vantry" is an ordinary folder.
        QTest::newRow("other case is writable") << QByteArray("PUT") << u"Vantry/x.txt"_s << QString() << 201;
        // Only a whole path segment matches; a name that merely starts with the folder's name is
        // writable.
        QTest::newRow("a longer name is writable") << QByteArray("PUT") << u"vantry-notes.txt"_s << QString() << 201;
    }

    void docsAreReadOnly()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, destination);
        QFETCH(int, status);
        // Each row first puts note.txt, so the move and copy rows always have a source; the check
        // expects 201 even when an earlier row left the file in place.
        QCOMPARE(dav("PUT", u"note.txt"_s, {}, "a note"), 201);
        if (path.startsWith(u"Vantry/"_s))
            dav("MKCOL", u"Vantry"_s); // may exist already
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Destination must be an absolute URL on the drive's own address.
        if (!destination.isEmpty())
            headers.append({"Destination", (_shopHost + destination).toUtf8()});
        // Depth 1 makes PROPFIND list the folder's children.
        if (method == "PROPFIND")
            headers.append({QByteArray("Depth"), QByteArray("1")});
        QByteArray body;
        if (method == "PUT")
            body = "written";
        else if (method == "LOCK")
            body = "<?xml version=\"1.0\"?><lockinfo xmlns=\"DAV:\"><lockscope><exclusive/></lockscope>"
                   "<locktype><write/></locktype></lockinfo>";
        else if (method == "PROPPATCH")
            body = "<?xml version=\"1.0\"?><propertyupdate xmlns=\"DAV:\"><set><prop><displayname>x</displayname>"
                   "</prop></set></propertyupdate>";
        QCOMPARE(dav(method, path, headers, body), status);

        // Whatever the answer, the docs folder must hold exactly the three docs afterwards: none
        // added, removed or renamed.
        QCOMPARE(entriesOf(_server.driveDir(u"201"_s) + u"/vantry"_s), theDocs);
    }

    // Destination as clients may spell it; HOST stands for the drive's own address. rclone reads a
    // host after "//" whatever comes before it, so no spelling may get a file into the docs.
    void destinationSpellings_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<QByteArray>("host"); // the request's Host header
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lands"); // where the file is afterwards
        const QByteArray move = "MOVE";
        const QByteArray copy = "COPY";
        const QByteArray own = "HOST";
        const QString note = u"spelling.txt"_s;
        QTest::newRow("network path") << move << note << "//HOST/vantry/n1.txt"_ba << own << 403 << note;
        QTest::newRow("network path, copy") << copy << note << "//HOST/vantry/n2.txt"_ba << own << 403 << note;
        // Here the Host header is the foreign name too, so the destination's host matches the Host
        // sent but not the drive.
        QTest::newRow("network path of the Host sent") << move << note << "//evil.test/vantry/n3.txt"_ba
                                                       << "evil.test"_ba << 403 << note;
        QTest::newRow("three slashes") << move << note << "///vantry/n4.txt"_ba << own << 403 << note;
        QTest::newRow("slashes after the host") << move << note << "//HOST//vantry/n5.txt"_ba << own << 403 << note;
        QTest::newRow("user information") << move << note << "//someone@HOST/vantry/n6.txt"_ba << own << 403 << note;
        QTest::newRow("escaped letter") << move << note << "//HOST/%76antry/n7.txt"_ba << own << 403 << note;
        QTest::newRow("escaped slashes") << move << note << "//HOST/docs%2F..%2Fvantry%2Fn8.txt"_ba << own << 403
                                         << note;
        QTest::newRow("escaped dots") << move << note << "//HOST/docs/%2e%2E/vantry/n9.txt"_ba << own << 403 << note;
        QTest::newRow("dot segments") << move << note << "//HOST/docs/./../vantry/n10.txt"_ba << own << 403 << note;
        QTest::newRow("above the root") << move << note << "//HOST/../vantry/n11.txt"_ba << own << 403 << note;
        QTest::newRow("upper-case scheme") << move << note << "HTTP://HOST/vantry/n12.txt"_ba << own << 403 << note;
        QTest::newRow("query and fragment") << move << note << "//HOST/vantry/n13.txt?a=/docs#/docs"_ba << own << 403
                                            << note;
        // A malformed Destination is refused with 400 before any file moves.
        QTest::newRow("scheme without slashes") << move << note << "http:/vantry/n15.txt"_ba << own << 400 << note;
        QTest::newRow("another scheme") << move << note << "ftp://HOST/vantry/n16.txt"_ba << own << 400 << note;
        QTest::newRow("relative reference") << move << note << "vantry/n17.txt"_ba << own << 400 << note;
        // A destination on another server gets 502 and leaves the file where it was.
        QTest::newRow("another server") << move << note << "//elsewhere.test/vantry/n18.txt"_ba << own << 502 << note;

        // Moves into the seeded docs/ folder succeed, and the file is found under the
        // destination's name.
        QTest::newRow("absolute URL") << move << note << "http://HOST/docs/a1.txt"_ba << own << 201 << u"docs/a1.txt"_s;
        QTest::newRow("absolute path") << move << note << "/docs/a2.txt"_ba << own << 201 << u"docs/a2.txt"_s;
        QTest::newRow("network path elsewhere") << move << note << "//HOST/docs/a3.txt"_ba << own << 201
                                                << u"docs/a3.txt"_s;
        // The escape is decoded, so the file lands as "a b.txt".
        QTest::newRow("escaped name") << move << note << "http://HOST/docs/a%20b.txt"_ba << own << 201
                                      << u"docs/a b.txt"_s;
        // The serve splits paths at "/" only: a backslash is part of a name here.
        QTest::newRow("backslashes") << move << note << "//HOST/\\vantry\\a5.txt"_ba << own << 201
                                     << u"\\vantry\\a5.txt"_s;
        QTest::newRow("a doc copied out") << copy << u"vantry/README.md"_s << "//HOST/docs/readme-copy.md"_ba << own
                                          << 201 << u"docs/readme-copy.md"_s;
        // Last: where this one gets through, the docs folder is gone.
        QTest::newRow("over the docs folder") << move << note << "//HOST/vantry/"_ba << own << 403 << note;
    }

    void destinationSpellings()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, source);
        QFETCH(QByteArray, destination);
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QFETCH(QString, lands);
        // The note is recreated for each row, since an accepted MOVE in an earlier row took it
        // away; the docs themselves are never re-put.
        if (!source.startsWith(u"vantry/"_s))
            QCOMPARE(dav("PUT", source, {}, "a note"), 201);
        // The drive's own address as the Host header and destinations carry it.
        const QByteArray own = "127.0.0.1:" + QByteArray::number(shopPort());
        // The target is sent raw as "/" plus the source; replace() changes the fetched copies of
        // host and destination in place.
        const int got = rawRequest(shopPort(), method, '/' + source.toUtf8(), host.replace("HOST", own),
                                   {{"Authorization", basic(_shopUser, _shopToken)},
                                    {"Destination", destination.replace("HOST", own)}});
        const QString docs = _server.driveDir(u"201"_s) + u"/vantry"_s;
        const QStringList found = entriesOf(docs);
        // Any stray file is removed before the checks, so one failing row does not make every
        // later row fail.
        for (const QString &name : found)
            if (!theDocs.contains(name))
                QFile::remove(docs + u'/' + name); // so that the next row starts clean
        QCOMPARE(got, status);
        QCOMPARE(found, theDocs);
        // lands is the source for refused rows and the destination for accepted ones.
        QVERIFY2(QFile::exists(_server.driveDir(u"201"_s) + u'/' + lands), qPrintable(lands));
    }

    // The guard speaks to its serve with a password of the serve's own: the site's token opens the
    // drive's address and nothing else.
    void theServeTakesOnlyTheGuard()
    {
        const quint16 port = servePort(u"201"_s);
        // The serve has its own port, distinct from the guard's.
        QVERIFY(port != 0 && port != shopPort());
        const QByteArray site = basic(_shopUser, _shopToken);
        const QList<std::pair<QByteArray, QByteArray>> list{{"Authorization", site}, {"Depth", "0"}};
        // The site's credentials are refused when sent straight to the serve, both for reading and
        // for writing.
        QCOMPARE(rawRequest(port, "PROPFIND", "/", "127.0.0.1", list), 401);
        QCOMPARE(rawRequest(port, "PUT", "/vantry/direct.txt", "127.0.0.1", list), 401);
        // The same credentials pass through the guard.
        QCOMPARE(rawRequest(shopPort(), "PROPFIND", "/", "127.0.0.1", list), 207);
        // Without Authorization, the guard answers 401.
        QCOMPARE(rawRequest(shopPort(), "PROPFIND", "/", "127.0.0.1", {{"Depth", "0"}}), 401);
        // Two Authorization headers are rejected outright with 400.
        QCOMPARE(rawRequest(shopPort(), "PROPFIND", "/", "127.0.0.1",
                            {{"Authorization", site}, {"Authorization", site}}),
                 400);
        QCOMPARE(rawRequest(shopPort(), "OPTIONS", "/", "127.0.0.1"), 200); // as the serve answers it

        // Nothing of the site's token reaches the serve's command line or environment.
        for (qint64 pid : _server.childPids())
            for (const char *part : {"cmdline", "environ"}) {
                // Reads both cmdline and environ of every child; each one must be readable.
                QFile file(u"/proc/%1/%2"_s.arg(pid).arg(QLatin1StringView(part)));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY(!file.readAll().contains(_shopToken.toUtf8()));
            }
    }

    void domainMove_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("isCustom");
        QTest::addColumn<QString>("result"); // the new domain, or the refusal's text
        // example.com is not one of the server's extensions.
        QTest::newRow("unknown extension") << u"201"_s << u"example.com"_s << u"0"_s << u"ko: Unknown domain extension"_s;
        QTest::newRow("custom domain") << u"201"_s << u"vantry.shop"_s << u"1"_s
                                       << u"ko: Custom domains are not available on this server"_s;
        QTest::newRow("the same address") << u"201"_s << u"vantry.site"_s << u"0"_s
                                          << u"ko: The site already uses this address"_s;
        // Site 205 already holds alice-shop.vantry.store.
        QTest::newRow("an address in use") << u"201"_s << u"vantry.store"_s << u"0"_s
                                           << u"ko: This address is already taken"_s;
        // Every row for site 201 is refused, so it keeps its original address for
        // theDriveFollowsTheMove.
        QTest::newRow("someone else's site") << u"301"_s << u"vantry.shop"_s << u"0"_s << u"ko: Page not found"_s;
        // The new name is built from the site's title, "Alice New Site" giving "alice-new-site",
        // plus the extension.
        QTest::newRow("a site without an address gets one") << u"203"_s << u"vantry.page"_s << u"0"_s
                                                            << u"alice-new-site.vantry.page"_s;
    }

    void domainMove()
    {
        QFETCH(QString, pageId);
        QFETCH(QString, ext);
        QFETCH(QString, isCustom);
        QFETCH(QString, result);
        const auto [status, answer] = _server.website(
            _alice, u"update_domain"_s,
            {{u"pageId"_s, pageId}, {u"domain"_s, QString()}, {u"is_custom"_s, isCustom}, {u"domain_ext"_s, ext}});
        QCOMPARE(status, 200);
        // Folds both outcomes into one string: the new domain when the result is "ok", otherwise
        // "ko: " followed by the feedback.
        const QString got = answer.value(u"result"_s).toString() == u"ok"_s
            ? answer.value(u"domain"_s).toString()
            : u"ko: "_s + answer.value(u"feedback"_s).toString();
        QCOMPARE(got, result);
    }

    void theDriveFollowsTheMove()
    {
        const auto [status, answer] = _server.website(
            _alice, u"update_domain"_s,
            {{u"pageId"_s, u"201"_s}, {u"domain"_s, QString()}, {u"is_custom"_s, u"0"_s}, {u"domain_ext"_s, u"vantry.shop"_s}});
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(u"domain"_s).toString(), u"alice-shop.vantry.shop"_s);
        // The old user and token are gone with the old address.
        QCOMPARE(dav("PROPFIND", QString(), {{"Depth", "0"}}), 401);

        const auto [accessStatus, reissued] = access(u"201"_s);
        QCOMPARE(accessStatus, 200);
        QCOMPARE(reissued.value(u"username"_s).toString(), u"alice-shop.vantry.shop"_s);
        // The drive keeps its address across the move.
        QCOMPARE(reissued.value(u"host"_s).toString(), _shopHost);
        // The new user has no token yet, so one is shown.
        QVERIFY(!tokenOf(reissued).isEmpty());
        // The new token is refused under the old user name, so user and token are bound together.
        QCOMPARE(DevServerFixture::davRequest("PROPFIND", _shopHost, _shopUser, tokenOf(reissued), {{"Depth", "0"}}), 401);
        _shopUser = u"alice-shop.vantry.shop"_s;
        _shopToken = tokenOf(reissued);
        QCOMPARE(dav("GET", u"index.html"_s), 200); // the files moved along
    }

    void planStatus()
    {
        QNetworkAccessManager network;
        // Posts an empty form to planStatus with the login carried in the UID and LKEY headers.
        const auto post = [&](const QByteArray &loginKey) {
            QNetworkRequest request(QUrl(_server.baseUrl() + u"/api/zuno/planStatus/json"_s));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded"_ba);
            request.setRawHeader("UID", QByteArray::number(_alice.uid));
            request.setRawHeader("LKEY", loginKey);
            QNetworkReply *reply = network.post(request, QByteArray());
            QSignalSpy finished(reply, &QNetworkReply::finished);
            // Waits up to 15 s; an unfinished or unreadable reply gives an empty object, whose
            // result is empty, so the comparison fails.
            finished.wait(15000);
            const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
            reply->deleteLater();
            return json;
        };
        const QJsonObject answer = post(_alice.loginKey.toUtf8());
        QCOMPARE(answer.value(u"result"_s).toString(), u"ok"_s);
        const QJsonObject plan = answer.value(u"feedback"_s).toObject();
        QCOMPARE(plan.value(u"plan"_s).toString(), u"retail"_s);
        QCOMPARE(plan.value(u"storage_bytes"_s).toInteger(), qint64(10737418240));
        QCOMPARE(plan.value(u"pack"_s).toString(), u"retail"_s);
        QCOMPARE(plan.value(u"ai_daily_limit"_s).toInteger(), 100);
        // A wrong login key is refused with "ko".
        QCOMPARE(post("wrong").value(u"result"_s).toString(), u"ko"_s);
    }

    void onlyDigestsAreKept()
    {
        // Five tokens have been seen by now: the seeded one, 201's first token, 202's rotated
        // token, 201's rotated token and 201's reissued token after the move.
        QVERIFY(_tokens.size() >= 5);
        const QString log = _server.log();
        // The log must mention the drive, so the search below looks at a log that covers the
        // drives.
        QVERIFY(log.contains(u"drive of site 201"_s));
        // Hidden files are included, so dotfiles are searched too.
        QDirIterator it(_server.dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            for (const QString &token : std::as_const(_tokens))
                QVERIFY2(!content.contains(token.toUtf8()), qPrintable(u"a plain token in "_s + file.fileName()));
        }
        // More than five files read shows the scan really covered the data folder.
        QVERIFY(files > 5);
        for (const QString &token : std::as_const(_tokens))
            QVERIFY2(!log.contains(token), "a plain token in the log");
    }

    void aRestartKeepsAddressesAndTokens()
    {
        const QList<qint64> serves = _server.childPids();
        // Sites 201, 202 and 204 have had drive access by now.
        QVERIFY(serves.size() >= 3);
        int exitCode = -1;
        QVERIFY2(_server.stop(&exitCode), "the devserver did not stop on SIGTERM");
        // A clean stop exits with code 0.
        QCOMPARE(exitCode, 0);
        // Every serve recorded before the stop must be gone.
        for (qint64 pid : serves)
            QVERIFY2(!DevServerFixture::processExists(pid), "an rclone serve outlived the devserver");

        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        const auto [status, answer] = access(u"201"_s);
        QCOMPARE(status, 200);
        // The address is kept where its port is still free (another process may have taken it).
        _shopHost = answer.value(u"host"_s).toString();
        // After the restart no token is shown again, yet the current token still opens the drive,
        // so tokens survive the restart.
        QVERIFY(tokenOf(answer).isEmpty());
        QCOMPARE(dav("PROPFIND", QString(), {{"Depth", "0"}}), 207);
    }

    void aCrashTakesTheServesAlong()
    {
        // Confirms the drive serves before the devserver is killed.
        QCOMPARE(dav("PROPFIND", QString(), {{"Depth", "0"}}), 207); // serving
        const QList<qint64> serves = _server.childPids();
        QVERIFY(!serves.isEmpty());
        _server.kill();
        const auto alive = [&] {
            return std::any_of(serves.cbegin(), serves.cend(), &DevServerFixture::processExists);
        };
        // Polls alive() until every serve recorded before the kill has gone, failing after 10 s.
        QTRY_VERIFY2_WITH_TIMEOUT(!alive(), "an rclone serve outlived a killed devserver", 10000);
    }
};

// Runs the tests under a core application without a GUI; its event loop serves
// QNetworkAccessManager and QSignalSpy::wait.
QTEST_GUILESS_MAIN(DevServerDrivesTest)
#include "tst_devserver_drives.moc"

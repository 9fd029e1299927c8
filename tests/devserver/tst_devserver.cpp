// Talks to the built vantry_devserver over loopback, as the app would.

#include "devserver_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// One reply: its HTTP status and its body parsed as a JSON object. status stays 0 when the reply
// carried no HTTP status, for instance after a connection failure or a timeout. json stays empty
// when the body is not a JSON object.
struct Answer
{
    int status = 0;
    QJsonObject json;

    // Both accessors return an empty string when the field is missing or is not a string. Tests
    // compare result() against "ok" or "ko".
    QString result() const { return json.value(u"result"_s).toString(); }
    QString feedback() const { return json.value(u"feedback"_s).toString(); }
};

// uid and login key taken from one demo sign-in. They stay 0 and empty when the sign-in fails,
// which is why callers check uid > 0.
struct Session
{
    qint64 uid = 0;
    QByteArray loginKey;
};

const QString demoUser = QString::fromLatin1(TestSupport::DevServerFixture::demoUser);
const QString demoPassword = QString::fromLatin1(TestSupport::DevServerFixture::demoPassword);

} // namespace

class DevServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void signInDemo();
    void signInRefused_data();
    void signInRefused();
    void socialProvidersRefused_data();
    void socialProvidersRefused();
    void registerThenSignIn();
    void registrationRefused_data();
    void registrationRefused();
    void profileInfo();
    void profileRefused_data();
    void profileRefused();
    void pageDetail();
    void siteList();
    void pushToken();
    void demoDrives();
    void unknownPath();
    void malformedInput_data();
    void malformedInput();
    void keepAliveAnswersEachRequest();
    void noSecretsStoredOrLogged();
    void restartKeepsAccounts();

private:
    Answer wait(QNetworkReply *reply);
    Answer post(const QString &path, const QList<QPair<QString, QString>> &form,
                const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QString &query = {});
    Answer get(const QString &path, const QList<QPair<QString, QString>> &query,
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Answer signIn(const QString &username, const QString &password);
    Session demoSession();
    QByteArray rawExchange(const QByteArray &request);
    QByteArray accountsFile() const;

    // Shared by every slot. It is started once in initTestCase and restarted in
    // restartKeepsAccounts.
    TestSupport::DevServerFixture _server; // with its demo account
    QNetworkAccessManager _network;
    QStringList _secrets; // texts that must never appear in the data folder or the log
};

// If the fixture fails to start, the QVERIFY2 fails here and QtTest then runs none of the test
// slots.
void DevServerTest::initTestCase()
{
    QString error;
    QVERIFY2(_server.start(&error), qPrintable(error));
    // The demo password is recorded first, so the final check looks for it in the accounts file
    // and in the log.
    _secrets << demoPassword;
}

// Stopping must succeed and report exit code 0, so a crash or an unclean shutdown fails the run.
void DevServerTest::cleanupTestCase()
{
    int exitCode = -1;
    QVERIFY2(_server.stop(&exitCode), "the devserver did not stop on SIGTERM");
    QCOMPARE(exitCode, 0);
}

// Blocks on QSignalSpy::wait, which runs an event loop, for up to 15 s. The isFinished check
// avoids waiting out the whole timeout for a reply that already emitted finished. On a timeout the
// reply is not aborted: the status reads 0 and the body holds whatever has arrived. deleteLater
// frees the reply on a later event-loop turn.
Answer DevServerTest::wait(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15'000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// Builds an application/x-www-form-urlencoded POST. Optional extra headers are set raw, and an
// optional query string is given already encoded. Each form name and value is percent-encoded by
// hand as UTF-8 before going into QUrlQuery. That way "&", "=" or "+" inside a value reach the
// server as escapes, for example "a&b" becomes "a%26b", instead of splitting pairs or turning into
// a space.
Answer DevServerTest::post(const QString &path, const QList<QPair<QString, QString>> &form,
                           const QList<QPair<QByteArray, QByteArray>> &headers, const QString &query)
{
    QUrl url(_server.baseUrl() + path);
    // setQuery is only called for a non-empty query, so requests without one carry no trailing
    // "?".
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded"_ba);
    // Used for the UID/LKEY session headers and for the USERNAME/PASSWORD sign-in headers.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QUrlQuery body;
    for (const auto &[name, value] : form)
        body.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return wait(_network.post(request, body.query(QUrl::FullyEncoded).toUtf8()));
}

// Values are percent-encoded by hand, as in post(), so reserved characters in login keys or ids
// arrive intact. Names go in unchanged. With an empty list the URL gets no query at all.
Answer DevServerTest::get(const QString &path, const QList<QPair<QString, QString>> &query,
                          const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QUrl url(_server.baseUrl() + path);
    QUrlQuery q;
    for (const auto &[name, value] : query)
        q.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    if (!query.isEmpty())
        url.setQuery(q);
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return wait(_network.get(request));
}

// Sign-in sends the credentials only as USERNAME and PASSWORD headers, with an empty form body. A
// success carries uid and login_key in the JSON.
Answer DevServerTest::signIn(const QString &username, const QString &password)
{
    return post(u"/api/login/auth/json"_s, {},
                {{"USERNAME", username.toUtf8()}, {"PASSWORD", password.toUtf8()}});
}

// Signs the demo account in afresh on every call, so each call gets a new login key, as signInDemo
// checks. A failed sign-in gives an empty key, which is not added to _secrets. uid comes out as 0
// when the field is missing.
Session DevServerTest::demoSession()
{
    const Answer answer = signIn(demoUser, demoPassword);
    Session session;
    session.uid = answer.json.value(u"uid"_s).toInteger();
    session.loginKey = answer.json.value(u"login_key"_s).toString().toUtf8();
    if (!session.loginKey.isEmpty())
        _secrets << QString::fromUtf8(session.loginKey);
    return session;
}

// Sends arbitrary bytes over a plain socket, which QNetworkAccessManager would not send. It
// returns empty if connecting takes over 5 s. It then reads until the server closes the connection
// or 10 s pass, so a server that keeps the connection open costs the full 10 s. The final readAll
// picks up bytes that were buffered when the close was seen.
QByteArray DevServerTest::rawExchange(const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _server.port());
    if (!socket.waitForConnected(5'000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(5'000);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10'000) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

QByteArray DevServerTest::accountsFile() const
{
    QFile file(QDir(_server.dataDir()).filePath(u"accounts.json"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A successful sign-in must give a numeric uid above 0 (JSON numbers are doubles, hence isDouble),
// a login key of at least 32 characters, and the demo e-mail. The key is recorded as a secret.
void DevServerTest::signInDemo()
{
    const Answer answer = signIn(demoUser, demoPassword);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ok"_s);
    QVERIFY(answer.json.value(u"uid"_s).isDouble());
    QVERIFY(answer.json.value(u"uid"_s).toInteger() > 0);
    QVERIFY(answer.json.value(u"login_key"_s).toString().size() >= 32);
    QCOMPARE(answer.json.value(u"email"_s).toString(), u"demo@vantry.test"_s);
    _secrets << answer.json.value(u"login_key"_s).toString();

    // Each sign-in gets a login key of its own.
    const Answer again = signIn(demoUser, demoPassword);
    // The second key must differ from the first, so keys are not reused across sign-ins.
    QCOMPARE(again.result(), u"ok"_s);
    QVERIFY(again.json.value(u"login_key"_s) != answer.json.value(u"login_key"_s));
    _secrets << again.json.value(u"login_key"_s).toString();
}

// Near misses that must all be refused: one digit off, a trailing blank (passwords are compared
// exactly, without trimming), an unknown user, and an empty password.
void DevServerTest::signInRefused_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << demoUser << u"demo12345"_s;
    QTest::newRow("password with a trailing blank") << demoUser << u"demo1234 "_s;
    QTest::newRow("unknown user") << u"nobody"_s << demoPassword;
    QTest::newRow("empty password") << demoUser << QString();
}

// A refused sign-in is still HTTP 200. The failure shows only as result "ko" with a non-empty
// feedback and no login_key.
void DevServerTest::signInRefused()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    const Answer answer = signIn(username, password);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ko"_s);
    QVERIFY(!answer.feedback().isEmpty());
    QVERIFY(!answer.json.contains(u"login_key"_s));
}

// Each row is a query string plus a flat list of alternating form names and values. Every one of
// these provider-token registrations must be refused.
void DevServerTest::socialProvidersRefused_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("form");
    QTest::newRow("facebook") << QString() << QStringList{u"email"_s, u"demo@vantry.test"_s,
                                                          u"access_token"_s, u"fb"_s};
    QTest::newRow("google") << u"id_token=g&google=true&android=true"_s
                            << QStringList{u"google"_s, u"true"_s, u"android"_s,
                                           u"true"_s, u"idToken"_s, u"g"_s};
    QTest::newRow("apple") << u"id_token=a&apple=true&ios=true"_s
                           << QStringList{u"apple"_s, u"true"_s, u"ios"_s,
                                          u"true"_s, u"idToken"_s, u"a"_s};
}

// Pairs are taken two at a time, and the i + 1 bound drops an odd trailing element. A list of 6
// gives the pairs (0,1), (2,3), (4,5).
void DevServerTest::socialProvidersRefused()
{
    QFETCH(QString, query);
    QFETCH(QStringList, form);
    QList<QPair<QString, QString>> fields;
    for (qsizetype i = 0; i + 1 < form.size(); i += 2)
        fields.append({form[i], form[i + 1]});
    // The first row's empty query leaves the URL without one, so that provider is tried through
    // the form alone.
    const Answer answer = post(u"/api/user/register/json"_s, fields, {}, query);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ko"_s);
    QVERIFY(!answer.json.contains(u"login_key"_s));
}

// Registers a second account, then signs in by username and by e-mail and gets the same uid both
// times. The trimmed password must be refused, which shows the blanks belong to it. Later slots
// sign this account in again with the same literal password.
void DevServerTest::registerThenSignIn()
{
    // Blanks around a password and non-Latin-1 characters belong to it.
    const QString password = u" Pässwörd €1 "_s;
    // Recorded before the request so it is checked in the log even if this slot fails part way.
    _secrets << password;
    const Answer created = post(u"/api/user/register/json"_s,
                                {{u"email"_s, u"alice@example.test"_s},
                                 {u"username"_s, u"alice"_s},
                                 {u"password"_s, password}});
    QCOMPARE(created.status, 200);
    QCOMPARE(created.result(), u"ok"_s);
    const qint64 uid = created.json.value(u"uid"_s).toInteger();
    QVERIFY(uid > 0);
    const QString registeredKey = created.json.value(u"login_key"_s).toString();
    QVERIFY(!registeredKey.isEmpty());
    _secrets << registeredKey;

    const Answer byName = signIn(u"alice"_s, password);
    QCOMPARE(byName.result(), u"ok"_s);
    QCOMPARE(byName.json.value(u"uid"_s).toInteger(), uid);
    _secrets << byName.json.value(u"login_key"_s).toString();
    const Answer byEmail = signIn(u"alice@example.test"_s, password);
    QCOMPARE(byEmail.result(), u"ok"_s);
    _secrets << byEmail.json.value(u"login_key"_s).toString();
    QCOMPARE(signIn(u"alice"_s, password.trimmed()).result(), u"ko"_s);

    // The key of the registration answer is a session too.
    const Answer profile = get(u"/api/profile/info/json/"_s,
                               {{u"_uid"_s, QString::number(uid)}, {u"_lkey"_s, registeredKey}});
    QCOMPARE(profile.status, 200);
    QCOMPARE(profile.json.value(u"username"_s).toString(), u"alice"_s);
}

// Username and e-mail must be unique without regard to case ("DEMO", a mixed-case copy of the demo
// e-mail). An address needs to look like one. Empty fields and a blank inside the username are
// refused.
void DevServerTest::registrationRefused_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("username taken") << u"other@example.test"_s << u"DEMO"_s << u"secret99"_s;
    QTest::newRow("e-mail taken") << u"Demo@Vantry.test"_s << u"other"_s << u"secret99"_s;
    QTest::newRow("not an e-mail") << u"not-an-address"_s << u"other"_s << u"secret99"_s;
    QTest::newRow("empty username") << u"other@example.test"_s << QString() << u"secret99"_s;
    QTest::newRow("empty password") << u"other@example.test"_s << u"other"_s << QString();
    QTest::newRow("username with a blank") << u"other@example.test"_s << u"o ther"_s << u"secret99"_s;
}

void DevServerTest::registrationRefused()
{
    QFETCH(QString, email);
    QFETCH(QString, username);
    QFETCH(QString, password);
    const Answer answer = post(u"/api/user/register/json"_s,
                               {{u"email"_s, email},
                                {u"username"_s, username},
                                {u"password"_s, password}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ko"_s);
    QVERIFY(!answer.feedback().isEmpty());
    // Every row uses "other" and "secret99" where its fields allow. A refused registration must
    // leave no account that this sign-in could open.
    QCOMPARE(signIn(u"other"_s, u"secret99"_s).result(), u"ko"_s);
}

// The session is accepted both as _uid/_lkey query items and as UID/LKEY headers. The profile must
// echo username, e-mail and uid, carry a boolean activation flag, and never include a password
// field.
void DevServerTest::profileInfo()
{
    const Session session = demoSession();
    QVERIFY(session.uid > 0);
    const Answer answer = get(u"/api/profile/info/json/"_s,
                              {{u"_uid"_s, QString::number(session.uid)},
                               {u"_lkey"_s, QString::fromUtf8(session.loginKey)}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ok"_s);
    QCOMPARE(answer.json.value(u"username"_s).toString(), demoUser);
    QCOMPARE(answer.json.value(u"email"_s).toString(), u"demo@vantry.test"_s);
    QCOMPARE(answer.json.value(u"uid"_s).toInteger(), session.uid);
    QVERIFY(answer.json.value(u"isVantryPayActivated"_s).isBool());
    QVERIFY(!answer.json.contains(u"password"_s));

    // The session headers serve as well as the query.
    const Answer byHeaders = get(u"/api/profile/info/json/"_s, {},
                                 {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}});
    QCOMPARE(byHeaders.status, 200);
    QCOMPARE(byHeaders.json.value(u"username"_s).toString(), demoUser);
}

void DevServerTest::profileRefused_data()
{
    // An empty uid stands for the demo's own; sessionKey sends the demo's real login key.
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("sessionKey");
    QTest::addColumn<QString>("loginKey");
    // A well-formed 32-character key that was never issued.
    QTest::newRow("wrong login key") << QString() << false << u"0123456789abcdef0123456789abcdef"_s;
    QTest::newRow("empty login key") << QString() << false << QString();
    // The demo's real key paired with another uid must be refused, so a key only opens the uid it
    // was issued for.
    QTest::newRow("key of another uid") << u"999999"_s << true << QString();
    // A uid with trailing letters is refused even with the real key.
    QTest::newRow("uid not a number") << u"1001x"_s << true << QString();
}

// Each row makes a fresh demo session. Every row must get 401, result "ko" and no profile data.
void DevServerTest::profileRefused()
{
    QFETCH(QString, uid);
    QFETCH(bool, sessionKey);
    QFETCH(QString, loginKey);
    const Session session = demoSession();
    const Answer answer = get(u"/api/profile/info/json/"_s,
                              {{u"_uid"_s, uid.isEmpty() ? QString::number(session.uid) : uid},
                               {u"_lkey"_s, sessionKey ? QString::fromUtf8(session.loginKey) : loginKey}});
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.result(), u"ko"_s);
    QVERIFY(!answer.json.contains(u"username"_s));
}

// Page 101 belongs to the demo account. Its detail must show id, domain and a title but not the
// owner uid. An unknown id gives 404 and a request without a session gives 401.
void DevServerTest::pageDetail()
{
    const Session session = demoSession();
    // Builds the page query with the current session, so only the page id changes between calls.
    const auto query = [&](const QString &pageId) {
        return QList<QPair<QString, QString>>{{u"pageId"_s, pageId},
                                              {u"_uid"_s, QString::number(session.uid)},
                                              {u"_lkey"_s, QString::fromUtf8(session.loginKey)}};
    };
    const Answer answer = get(u"/api/admin_page/info/json"_s, query(u"101"_s));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ok"_s);
    const QJsonObject page = answer.json.value(u"page"_s).toObject();
    QCOMPARE(page.value(u"id"_s).toString(), u"101"_s);
    QCOMPARE(page.value(u"domain"_s).toString(), u"demo-shop.vantry.site"_s);
    QVERIFY(!page.value(u"title"_s).toString().isEmpty());
    QVERIFY(!page.contains(u"owner_uid"_s));

    QCOMPARE(get(u"/api/admin_page/info/json"_s, query(u"999"_s)).status, 404);
    const Answer signedOut = get(u"/api/admin_page/info/json"_s, {{u"pageId"_s, u"101"_s}});
    QCOMPARE(signedOut.status, 401);
    QVERIFY(!signedOut.json.contains(u"page"_s));

    // Another account cannot read the demo's page.
    const Answer other = signIn(u"alice"_s, u" Pässwörd €1 "_s);
    QCOMPARE(other.result(), u"ok"_s);
    _secrets << other.json.value(u"login_key"_s).toString();
    const Answer foreign = get(u"/api/admin_page/info/json"_s,
                               {{u"pageId"_s, u"101"_s},
                                {u"_uid"_s, QString::number(other.json.value(u"uid"_s).toInteger())},
                                {u"_lkey"_s, other.json.value(u"login_key"_s).toString()}});
    // Another account's session gets 404, the same answer as a page that does not exist.
    QCOMPARE(foreign.status, 404);
    QVERIFY(!foreign.json.contains(u"page"_s));
}

// Reaches the plugin-style endpoint. Routing goes in the query (_plugin, _method, _output), paging
// in the form and the session in headers. Three pages must come back in a fixed order with total
// 3. toString's default "(none)" stands in for a page whose domain is missing.
void DevServerTest::siteList()
{
    const Session session = demoSession();
    const Answer answer = post(u"/api.php"_s,
                               {{u"page"_s, u"1"_s}, {u"per_page"_s, u"50"_s}},
                               {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}},
                               u"_plugin=website&_method=mypages&_output=json"_s);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ok"_s);
    QStringList domains;
    for (const QJsonValue &page : answer.json.value(u"pages"_s).toArray())
        domains << page.toObject().value(u"domain"_s).toString(u"(none)"_s);
    // Two sites with drives, and one that has no domain yet.
    QCOMPARE(domains, (QStringList{u"demo-shop.vantry.site"_s, u"atelier-demo.vantry.site"_s,
                                   u"(none)"_s}));
    QCOMPARE(answer.json.value(u"total"_s).toInt(), 3);

    // An unknown _method on a known plugin gives 404.
    const Answer unknownMethod = post(u"/api.php"_s, {}, {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}},
                                      u"_plugin=website&_method=nothing&_output=json"_s);
    QCOMPARE(unknownMethod.status, 404);
}

// Stores a push token using the session headers. A wrong LKEY and a form without gcmid must both
// be refused. The token joins the secrets, so it must not show up in the accounts file or the log.
void DevServerTest::pushToken()
{
    const Session session = demoSession();
    const QString token = u"push-token-for-the-test-0123456789"_s;
    _secrets << token;
    const Answer answer = post(u"/api/profile/updateGcmId/json/"_s,
                               {{u"gcmid"_s, token}, {u"platform"_s, u"android"_s}},
                               {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), u"ok"_s);

    const Answer signedOut = post(u"/api/profile/updateGcmId/json/"_s,
                                  {{u"gcmid"_s, token}, {u"platform"_s, u"android"_s}},
                                  {{"UID", QByteArray::number(session.uid)}, {"LKEY", "wrong"}});
    QCOMPARE(signedOut.result(), u"ko"_s);
    const Answer noToken = post(u"/api/profile/updateGcmId/json/"_s, {{u"platform"_s, u"android"_s}},
                                {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}});
    QCOMPARE(noToken.result(), u"ko"_s);
}

// webdav_access answers with a host URL and, inside feedback, a username and a token. listing uses
// these as Basic credentials for a Depth 1 PROPFIND on the host. On success feedback is an object.
// On refusal it is the string "needs_domain".
void DevServerTest::demoDrives()
{
    const Session session = demoSession();
    const auto access = [&](const QString &pageId) {
        return post(u"/api.php"_s, {{u"pageId"_s, pageId}},
                    {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}},
                    u"_plugin=website&_method=webdav_access&_output=json"_s);
    };
    // The Authorization value is "Basic " plus base64 of "username:token". A username "u" and a
    // token "t" would give "Basic dTp0".
    const auto listing = [](const Answer &answer) {
        const QJsonObject feedback = answer.json.value(u"feedback"_s).toObject();
        const QString token = feedback.value(u"token"_s).toString();
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(answer.json.value(u"host"_s).toString()));
        request.setRawHeader("Depth", "1");
        request.setRawHeader("Authorization",
                             "Basic " + (feedback.value(u"username"_s).toString() + u':' + token).toUtf8().toBase64());
        QNetworkReply *reply = network.sendCustomRequest(request, "PROPFIND");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(15'000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };

    const Answer shop = access(u"101"_s);
    QCOMPARE(shop.result(), u"ok"_s);
    _secrets << shop.json.value(u"feedback"_s).toObject().value(u"token"_s).toString();
    const QByteArray shopFiles = listing(shop);
    // Checks the raw multistatus body for each entry as "/name" right before a "<", meaning a path
    // that ends where a tag starts. A trailing slash marks a folder.
    for (const char *name : {"index.html", "notes.txt", "products/", "assets/", "vantry/"})
        QVERIFY2(shopFiles.contains(QByteArray(QByteArray("/") + name + "<")), name);

    const Answer atelier = access(u"102"_s);
    QCOMPARE(atelier.result(), u"ok"_s);
    _secrets << atelier.json.value(u"feedback"_s).toObject().value(u"token"_s).toString();
    QVERIFY(listing(atelier).contains("/about.md<"));

    // Page 103 is the listed site without a domain. It gets no drive access, and the reason comes
    // back in feedback.
    const Answer noDomain = access(u"103"_s);
    QCOMPARE(noDomain.result(), u"ko"_s);
    QCOMPARE(noDomain.feedback(), u"needs_domain"_s);
}

// An unknown path gives 404 with result "ko". The sign-in path answers a GET with 405.
void DevServerTest::unknownPath()
{
    const Answer answer = get(u"/api/nothing/here"_s, {});
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.result(), u"ko"_s);
    QCOMPARE(get(u"/api/login/auth/json"_s, {}).status, 405);
}

// Each row is raw bytes that must draw an "HTTP/1.1 400" answer. The body limit is 1 MiB = 1048576
// bytes, so 1048577 is one byte over, tested both as a bare announcement and with the body sent.
// The header limit row sends 70 * 1024 = 71680 bytes in one header line.
void DevServerTest::malformedInput_data()
{
    QTest::addColumn<QByteArray>("request");
    const QByteArray host = "Host: 127.0.0.1\r\n";
    QTest::newRow("garbage") << QByteArray("\x01\x02 hello\r\n\r\n");
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n");
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/2.0\r\n" + host + "\r\n");
    QTest::newRow("target not a path") << QByteArray("GET http://x/ HTTP/1.1\r\n" + host + "\r\n");
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nbroken header\r\n\r\n");
    QTest::newRow("bare LF line") << QByteArray("GET / HTTP/1.1\r\nX-A: 1\nX-B: 2\r\n\r\n");
    // No body follows the header here, so the server has to refuse from the Content-Length value
    // alone.
    QTest::newRow("body over 1 MiB announced")
        << QByteArray("POST /api/login/auth/json HTTP/1.1\r\n" + host + "Content-Length: 2000000\r\n\r\n");
    QTest::newRow("body over 1 MiB sent")
        << QByteArray("POST /api/login/auth/json HTTP/1.1\r\n" + host + "Content-Length: 1048577\r\n\r\n"
                      + QByteArray(1048577, 'a'));
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n");
    QTest::newRow("length not a number") << QByteArray("POST / HTTP/1.1\r\n" + host + "Content-Length: 12abc\r\n\r\n");
    QTest::newRow("conflicting lengths")
        << QByteArray("POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd");
    QTest::newRow("chunked body")
        << QByteArray("POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    QTest::newRow("header over 64 KiB") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'x') + "\r\n\r\n");
    QTest::newRow("broken escape in query")
        << QByteArray("GET /api/admin_page/info/json?pageId=%zz HTTP/1.1\r\n" + host + "\r\n");
    // "email=a%4" is exactly 9 bytes, so the body ends inside the escape.
    QTest::newRow("escape cut short in form")
        << QByteArray("POST /api/user/register/json HTTP/1.1\r\n" + host
                      + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\nemail=a%4");
    QTest::newRow("form not UTF-8")
        << QByteArray("POST /api/user/register/json HTTP/1.1\r\n" + host
                      + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\n\r\nusername=%FF");
}

// On failure, up to 80 bytes of the answer are shown. The wrong-password sign-in afterwards must
// still get 200, which shows the server kept running after the bad request.
void DevServerTest::malformedInput()
{
    QFETCH(QByteArray, request);
    const QByteArray answer = rawExchange(request);
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.left(80).constData());
    // Still serving afterwards.
    QCOMPARE(signIn(demoUser, u"wrong"_s).status, 200);
}

// Three requests are pipelined on one connection. The last one says Connection: close, so the
// server closes and rawExchange returns without waiting out its timeout. Each unknown path must
// get its own 404 status line.
void DevServerTest::keepAliveAnswersEachRequest()
{
    const QByteArray one = "GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray last = "GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const QByteArray answer = rawExchange(one + one + last);
    QCOMPARE(answer.count("HTTP/1.1 404 "), 3);
}

// Runs after the slots that filled _secrets, and needs more than five of them to show that those
// slots ran. The accounts file must hold the registered account and the "pbkdf2-hmac-sha256" text.
// The log must hold the request line with its status. Each secret is searched for both raw and
// percent-encoded, the form it takes inside a form body or a query.
void DevServerTest::noSecretsStoredOrLogged()
{
    const QByteArray accounts = accountsFile();
    QVERIFY(accounts.contains("\"alice\""));
    QVERIFY(accounts.contains("pbkdf2-hmac-sha256"));
    const QByteArray log = _server.log().toUtf8();
    QVERIFY(log.contains("POST /api/login/auth/json 200"));
    QVERIFY(_secrets.size() > 5);
    for (const QString &secret : std::as_const(_secrets)) {
        // A key from a failed call would be recorded as empty. This assert keeps every search
        // below tied to a real value.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!accounts.contains(secret.toUtf8()), "the accounts file holds a secret in the clear");
        QVERIFY2(!accounts.contains(QUrl::toPercentEncoding(secret)), "the accounts file holds an encoded secret");
        QVERIFY2(!log.contains(secret.toUtf8()), "the log holds a secret");
        QVERIFY2(!log.contains(QUrl::toPercentEncoding(secret)), "the log holds an encoded secret");
    }
    // No query may reach the log; two query parameter names are checked as markers.
    QVERIFY2(!log.contains("_lkey") && !log.contains("pageId="), "the log holds a query");
}

// Takes a demo session, stops the server and starts it again. Afterwards the registered account
// can still sign in, and the login key issued before the restart still opens the profile. The
// server is left running for cleanupTestCase to stop.
void DevServerTest::restartKeepsAccounts()
{
    const Session before = demoSession();
    int exitCode = -1;
    QVERIFY2(_server.stop(&exitCode), "the devserver did not stop on SIGTERM");
    QCOMPARE(exitCode, 0);
    QString error;
    QVERIFY2(_server.start(&error), qPrintable(error));

    QCOMPARE(signIn(u"alice"_s, u" Pässwörd €1 "_s).result(), u"ok"_s);
    const Answer profile = get(u"/api/profile/info/json/"_s,
                               {{u"_uid"_s, QString::number(before.uid)},
                                {u"_lkey"_s, QString::fromUtf8(before.loginKey)}});
    QCOMPARE(profile.status, 200);
    QCOMPARE(profile.json.value(u"username"_s).toString(), demoUser);
    // Not seeded twice.
    QCOMPARE(accountsFile().count("\"username\": \"demo\""), 1);
}

// Runs the tests under a QCoreApplication without a GUI. The moc include that follows is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(DevServerTest)
#include "tst_devserver.moc"

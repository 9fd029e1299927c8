// Talks to the built vantry_devserver over loopback, as the app would.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

struct Answer
{
    int status = 0;
    QJsonObject json;

    QString result() const { return json.value(QStringLiteral("result")).toString(); }
    QString feedback() const { return json.value(QStringLiteral("feedback")).toString(); }
};

struct Session
{
    qint64 uid = 0;
    QByteArray loginKey;
};

const QString demoUser = QStringLiteral("demo");
const QString demoPassword = QStringLiteral("demo1234");

} // namespace

class DevServerTest : public QObject
{
    Q_OBJECT

private slots:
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
    bool start();
    bool stop(int *exitCode = nullptr);
    Answer wait(QNetworkReply *reply);
    Answer post(const QString &path, const QList<QPair<QString, QString>> &form,
                const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QString &query = {});
    Answer get(const QString &path, const QList<QPair<QString, QString>> &query,
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Answer signIn(const QString &username, const QString &password);
    Session demoSession();
    QByteArray rawExchange(const QByteArray &request);
    QByteArray accountsFile() const;

    QTemporaryDir _data;
    std::unique_ptr<QProcess> _server;
    QByteArray _log;
    quint16 _port = 0;
    QNetworkAccessManager _network;
    QStringList _secrets; // texts that must never appear in the data folder or the log
};

bool DevServerTest::start()
{
    _server = std::make_unique<QProcess>();
    _server->setProgram(QStringLiteral(ZUNO_DEVSERVER_PATH));
    _server->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), _data.path()});
    _server->start();
    if (!_server->waitForStarted(10'000))
        return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    const QByteArray prefix = "devserver listening on 127.0.0.1:";
    while (!out.contains('\n') && timer.elapsed() < 15'000) {
        _server->waitForReadyRead(500);
        out += _server->readAllStandardOutput();
        if (_server->state() == QProcess::NotRunning)
            return false;
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith(prefix))
        return false;
    _port = quint16(line.mid(prefix.size()).toUInt());
    return _port != 0;
}

bool DevServerTest::stop(int *exitCode)
{
    if (!_server)
        return true;
    _server->terminate(); // SIGTERM to this one process only
    bool clean = _server->waitForFinished(10'000);
    if (!clean) {
        _server->kill();
        _server->waitForFinished(5'000);
    }
    _log += _server->readAllStandardError();
    if (exitCode)
        *exitCode = _server->exitStatus() == QProcess::NormalExit ? _server->exitCode() : -1;
    _server.reset();
    return clean;
}

void DevServerTest::initTestCase()
{
    QVERIFY(_data.isValid());
    QVERIFY2(start(), "the devserver did not start");
    _secrets << demoPassword;
}

void DevServerTest::cleanupTestCase()
{
    int exitCode = -1;
    QVERIFY2(stop(&exitCode), "the devserver did not stop on SIGTERM");
    QCOMPARE(exitCode, 0);
}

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

Answer DevServerTest::post(const QString &path, const QList<QPair<QString, QString>> &form,
                           const QList<QPair<QByteArray, QByteArray>> &headers, const QString &query)
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QUrlQuery body;
    for (const auto &[name, value] : form)
        body.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return wait(_network.post(request, body.query(QUrl::FullyEncoded).toUtf8()));
}

Answer DevServerTest::get(const QString &path, const QList<QPair<QString, QString>> &query,
                          const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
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

Answer DevServerTest::signIn(const QString &username, const QString &password)
{
    return post(QStringLiteral("/api/login/auth/json"), {},
                {{"USERNAME", username.toUtf8()}, {"PASSWORD", password.toUtf8()}});
}

Session DevServerTest::demoSession()
{
    const Answer answer = signIn(demoUser, demoPassword);
    Session session;
    session.uid = answer.json.value(QStringLiteral("uid")).toInteger();
    session.loginKey = answer.json.value(QStringLiteral("login_key")).toString().toUtf8();
    if (!session.loginKey.isEmpty())
        _secrets << QString::fromUtf8(session.loginKey);
    return session;
}

QByteArray DevServerTest::rawExchange(const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _port);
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
    QFile file(QDir(_data.path()).filePath(QStringLiteral("accounts.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void DevServerTest::signInDemo()
{
    const Answer answer = signIn(demoUser, demoPassword);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ok"));
    QVERIFY(answer.json.value(QStringLiteral("uid")).isDouble());
    QVERIFY(answer.json.value(QStringLiteral("uid")).toInteger() > 0);
    QVERIFY(answer.json.value(QStringLiteral("login_key")).toString().size() >= 32);
    QCOMPARE(answer.json.value(QStringLiteral("email")).toString(), QStringLiteral("demo@vantry.test"));
    _secrets << answer.json.value(QStringLiteral("login_key")).toString();

    // Each sign-in gets a login key of its own.
    const Answer again = signIn(demoUser, demoPassword);
    QCOMPARE(again.result(), QStringLiteral("ok"));
    QVERIFY(again.json.value(QStringLiteral("login_key")) != answer.json.value(QStringLiteral("login_key")));
    _secrets << again.json.value(QStringLiteral("login_key")).toString();
}

void DevServerTest::signInRefused_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << demoUser << QStringLiteral("demo12345");
    QTest::newRow("password with a trailing blank") << demoUser << QStringLiteral("demo1234 ");
    QTest::newRow("unknown user") << QStringLiteral("nobody") << demoPassword;
    QTest::newRow("empty password") << demoUser << QString();
}

void DevServerTest::signInRefused()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    const Answer answer = signIn(username, password);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ko"));
    QVERIFY(!answer.feedback().isEmpty());
    QVERIFY(!answer.json.contains(QStringLiteral("login_key")));
}

void DevServerTest::socialProvidersRefused_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("form");
    QTest::newRow("facebook") << QString() << QStringList{QStringLiteral("email"), QStringLiteral("demo@vantry.test"),
                                                          QStringLiteral("access_token"), QStringLiteral("fb")};
    QTest::newRow("google") << QStringLiteral("id_token=g&google=true&android=true")
                            << QStringList{QStringLiteral("google"), QStringLiteral("true"), QStringLiteral("android"),
                                           QStringLiteral("true"), QStringLiteral("idToken"), QStringLiteral("g")};
    QTest::newRow("apple") << QStringLiteral("id_token=a&apple=true&ios=true")
                           << QStringList{QStringLiteral("apple"), QStringLiteral("true"), QStringLiteral("ios"),
                                          QStringLiteral("true"), QStringLiteral("idToken"), QStringLiteral("a")};
}

void DevServerTest::socialProvidersRefused()
{
    QFETCH(QString, query);
    QFETCH(QStringList, form);
    QList<QPair<QString, QString>> fields;
    for (qsizetype i = 0; i + 1 < form.size(); i += 2)
        fields.append({form[i], form[i + 1]});
    const Answer answer = post(QStringLiteral("/api/user/register/json"), fields, {}, query);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ko"));
    QVERIFY(!answer.json.contains(QStringLiteral("login_key")));
}

void DevServerTest::registerThenSignIn()
{
    // Blanks around a password and non-Latin-1 characters belong to it.
    const QString password = QStringLiteral(" Pässwörd €1 ");
    _secrets << password;
    const Answer created = post(QStringLiteral("/api/user/register/json"),
                                {{QStringLiteral("email"), QStringLiteral("alice@example.test")},
                                 {QStringLiteral("username"), QStringLiteral("alice")},
                                 {QStringLiteral("password"), password}});
    QCOMPARE(created.status, 200);
    QCOMPARE(created.result(), QStringLiteral("ok"));
    const qint64 uid = created.json.value(QStringLiteral("uid")).toInteger();
    QVERIFY(uid > 0);
    const QString registeredKey = created.json.value(QStringLiteral("login_key")).toString();
    QVERIFY(!registeredKey.isEmpty());
    _secrets << registeredKey;

    const Answer byName = signIn(QStringLiteral("alice"), password);
    QCOMPARE(byName.result(), QStringLiteral("ok"));
    QCOMPARE(byName.json.value(QStringLiteral("uid")).toInteger(), uid);
    _secrets << byName.json.value(QStringLiteral("login_key")).toString();
    const Answer byEmail = signIn(QStringLiteral("alice@example.test"), password);
    QCOMPARE(byEmail.result(), QStringLiteral("ok"));
    _secrets << byEmail.json.value(QStringLiteral("login_key")).toString();
    QCOMPARE(signIn(QStringLiteral("alice"), password.trimmed()).result(), QStringLiteral("ko"));

    // The key of the registration answer is a session too.
    const Answer profile = get(QStringLiteral("/api/profile/info/json/"),
                               {{QStringLiteral("_uid"), QString::number(uid)}, {QStringLiteral("_lkey"), registeredKey}});
    QCOMPARE(profile.status, 200);
    QCOMPARE(profile.json.value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
}

void DevServerTest::registrationRefused_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("username taken") << QStringLiteral("other@example.test") << QStringLiteral("DEMO") << QStringLiteral("secret99");
    QTest::newRow("e-mail taken") << QStringLiteral("Demo@Vantry.test") << QStringLiteral("other") << QStringLiteral("secret99");
    QTest::newRow("not an e-mail") << QStringLiteral("not-an-address") << QStringLiteral("other") << QStringLiteral("secret99");
    QTest::newRow("empty username") << QStringLiteral("other@example.test") << QString() << QStringLiteral("secret99");
    QTest::newRow("empty password") << QStringLiteral("other@example.test") << QStringLiteral("other") << QString();
    QTest::newRow("username with a blank") << QStringLiteral("other@example.test") << QStringLiteral("o ther") << QStringLiteral("secret99");
}

void DevServerTest::registrationRefused()
{
    QFETCH(QString, email);
    QFETCH(QString, username);
    QFETCH(QString, password);
    const Answer answer = post(QStringLiteral("/api/user/register/json"),
                               {{QStringLiteral("email"), email},
                                {QStringLiteral("username"), username},
                                {QStringLiteral("password"), password}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ko"));
    QVERIFY(!answer.feedback().isEmpty());
    QCOMPARE(signIn(QStringLiteral("other"), QStringLiteral("secret99")).result(), QStringLiteral("ko"));
}

void DevServerTest::profileInfo()
{
    const Session session = demoSession();
    QVERIFY(session.uid > 0);
    const Answer answer = get(QStringLiteral("/api/profile/info/json/"),
                              {{QStringLiteral("_uid"), QString::number(session.uid)},
                               {QStringLiteral("_lkey"), QString::fromUtf8(session.loginKey)}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ok"));
    QCOMPARE(answer.json.value(QStringLiteral("username")).toString(), demoUser);
    QCOMPARE(answer.json.value(QStringLiteral("email")).toString(), QStringLiteral("demo@vantry.test"));
    QCOMPARE(answer.json.value(QStringLiteral("uid")).toInteger(), session.uid);
    QVERIFY(answer.json.value(QStringLiteral("isVantryPayActivated")).isBool());
    QVERIFY(!answer.json.contains(QStringLiteral("password")));

    // The session headers serve as well as the query.
    const Answer byHeaders = get(QStringLiteral("/api/profile/info/json/"), {},
                                 {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}});
    QCOMPARE(byHeaders.status, 200);
    QCOMPARE(byHeaders.json.value(QStringLiteral("username")).toString(), demoUser);
}

void DevServerTest::profileRefused_data()
{
    // An empty uid stands for the demo's own; sessionKey sends the demo's real login key.
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("sessionKey");
    QTest::addColumn<QString>("loginKey");
    QTest::newRow("wrong login key") << QString() << false << QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("empty login key") << QString() << false << QString();
    QTest::newRow("key of another uid") << QStringLiteral("999999") << true << QString();
    QTest::newRow("uid not a number") << QStringLiteral("1001x") << true << QString();
}

void DevServerTest::profileRefused()
{
    QFETCH(QString, uid);
    QFETCH(bool, sessionKey);
    QFETCH(QString, loginKey);
    const Session session = demoSession();
    const Answer answer = get(QStringLiteral("/api/profile/info/json/"),
                              {{QStringLiteral("_uid"), uid.isEmpty() ? QString::number(session.uid) : uid},
                               {QStringLiteral("_lkey"), sessionKey ? QString::fromUtf8(session.loginKey) : loginKey}});
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.result(), QStringLiteral("ko"));
    QVERIFY(!answer.json.contains(QStringLiteral("username")));
}

void DevServerTest::pageDetail()
{
    const Session session = demoSession();
    const auto query = [&](const QString &pageId) {
        return QList<QPair<QString, QString>>{{QStringLiteral("pageId"), pageId},
                                              {QStringLiteral("_uid"), QString::number(session.uid)},
                                              {QStringLiteral("_lkey"), QString::fromUtf8(session.loginKey)}};
    };
    const Answer answer = get(QStringLiteral("/api/admin_page/info/json"), query(QStringLiteral("101")));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ok"));
    const QJsonObject page = answer.json.value(QStringLiteral("page")).toObject();
    QCOMPARE(page.value(QStringLiteral("id")).toString(), QStringLiteral("101"));
    QCOMPARE(page.value(QStringLiteral("domain")).toString(), QStringLiteral("demo-shop.vantry.site"));
    QVERIFY(!page.value(QStringLiteral("title")).toString().isEmpty());
    QVERIFY(!page.contains(QStringLiteral("owner_uid")));

    QCOMPARE(get(QStringLiteral("/api/admin_page/info/json"), query(QStringLiteral("999"))).status, 404);
    const Answer signedOut = get(QStringLiteral("/api/admin_page/info/json"), {{QStringLiteral("pageId"), QStringLiteral("101")}});
    QCOMPARE(signedOut.status, 401);
    QVERIFY(!signedOut.json.contains(QStringLiteral("page")));

    // Another account cannot read the demo's page.
    const Answer other = signIn(QStringLiteral("alice"), QStringLiteral(" Pässwörd €1 "));
    QCOMPARE(other.result(), QStringLiteral("ok"));
    _secrets << other.json.value(QStringLiteral("login_key")).toString();
    const Answer foreign = get(QStringLiteral("/api/admin_page/info/json"),
                               {{QStringLiteral("pageId"), QStringLiteral("101")},
                                {QStringLiteral("_uid"), QString::number(other.json.value(QStringLiteral("uid")).toInteger())},
                                {QStringLiteral("_lkey"), other.json.value(QStringLiteral("login_key")).toString()}});
    QCOMPARE(foreign.status, 404);
    QVERIFY(!foreign.json.contains(QStringLiteral("page")));
}

void DevServerTest::siteList()
{
    const Session session = demoSession();
    const Answer answer = post(QStringLiteral("/api.php"),
                               {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("per_page"), QStringLiteral("50")}},
                               {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}},
                               QStringLiteral("_plugin=website&_method=mypages&_output=json"));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ok"));
    QStringList domains;
    for (const QJsonValue &page : answer.json.value(QStringLiteral("pages")).toArray())
        domains << page.toObject().value(QStringLiteral("domain")).toString(QStringLiteral("(none)"));
    // Two sites with drives, and one that has no domain yet.
    QCOMPARE(domains, (QStringList{QStringLiteral("demo-shop.vantry.site"), QStringLiteral("atelier-demo.vantry.site"),
                                   QStringLiteral("(none)")}));
    QCOMPARE(answer.json.value(QStringLiteral("total")).toInt(), 3);

    const Answer unknownMethod = post(QStringLiteral("/api.php"), {}, {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}},
                                      QStringLiteral("_plugin=website&_method=nothing&_output=json"));
    QCOMPARE(unknownMethod.status, 404);
}

void DevServerTest::pushToken()
{
    const Session session = demoSession();
    const QString token = QStringLiteral("push-token-for-the-test-0123456789");
    _secrets << token;
    const Answer answer = post(QStringLiteral("/api/profile/updateGcmId/json/"),
                               {{QStringLiteral("gcmid"), token}, {QStringLiteral("platform"), QStringLiteral("android")}},
                               {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), QStringLiteral("ok"));

    const Answer signedOut = post(QStringLiteral("/api/profile/updateGcmId/json/"),
                                  {{QStringLiteral("gcmid"), token}, {QStringLiteral("platform"), QStringLiteral("android")}},
                                  {{"UID", QByteArray::number(session.uid)}, {"LKEY", "wrong"}});
    QCOMPARE(signedOut.result(), QStringLiteral("ko"));
    const Answer noToken = post(QStringLiteral("/api/profile/updateGcmId/json/"), {{QStringLiteral("platform"), QStringLiteral("android")}},
                                {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}});
    QCOMPARE(noToken.result(), QStringLiteral("ko"));
}

void DevServerTest::demoDrives()
{
    const Session session = demoSession();
    const auto access = [&](const QString &pageId) {
        return post(QStringLiteral("/api.php"), {{QStringLiteral("pageId"), pageId}},
                    {{"UID", QByteArray::number(session.uid)}, {"LKEY", session.loginKey}},
                    QStringLiteral("_plugin=website&_method=webdav_access&_output=json"));
    };
    const auto listing = [](const Answer &answer) {
        const QJsonObject feedback = answer.json.value(QStringLiteral("feedback")).toObject();
        const QString token = feedback.value(QStringLiteral("token")).toString();
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(answer.json.value(QStringLiteral("host")).toString()));
        request.setRawHeader("Depth", "1");
        request.setRawHeader("Authorization",
                             "Basic " + (feedback.value(QStringLiteral("username")).toString() + u':' + token).toUtf8().toBase64());
        QNetworkReply *reply = network.sendCustomRequest(request, "PROPFIND");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(15'000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };

    const Answer shop = access(QStringLiteral("101"));
    QCOMPARE(shop.result(), QStringLiteral("ok"));
    _secrets << shop.json.value(QStringLiteral("feedback")).toObject().value(QStringLiteral("token")).toString();
    const QByteArray shopFiles = listing(shop);
    for (const char *name : {"index.html", "notes.txt", "products/", "assets/", "vantry/"})
        QVERIFY2(shopFiles.contains(QByteArray(QByteArray("/") + name + "<")), name);

    const Answer atelier = access(QStringLiteral("102"));
    QCOMPARE(atelier.result(), QStringLiteral("ok"));
    _secrets << atelier.json.value(QStringLiteral("feedback")).toObject().value(QStringLiteral("token")).toString();
    QVERIFY(listing(atelier).contains("/about.md<"));

    const Answer noDomain = access(QStringLiteral("103"));
    QCOMPARE(noDomain.result(), QStringLiteral("ko"));
    QCOMPARE(noDomain.feedback(), QStringLiteral("needs_domain"));
}

void DevServerTest::unknownPath()
{
    const Answer answer = get(QStringLiteral("/api/nothing/here"), {});
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.result(), QStringLiteral("ko"));
    QCOMPARE(get(QStringLiteral("/api/login/auth/json"), {}).status, 405);
}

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
    QTest::newRow("escape cut short in form")
        << QByteArray("POST /api/user/register/json HTTP/1.1\r\n" + host
                      + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\nemail=a%4");
    QTest::newRow("form not UTF-8")
        << QByteArray("POST /api/user/register/json HTTP/1.1\r\n" + host
                      + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\n\r\nusername=%FF");
}

void DevServerTest::malformedInput()
{
    QFETCH(QByteArray, request);
    const QByteArray answer = rawExchange(request);
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.left(80).constData());
    // Still serving afterwards.
    QCOMPARE(signIn(demoUser, QStringLiteral("wrong")).status, 200);
}

void DevServerTest::keepAliveAnswersEachRequest()
{
    const QByteArray one = "GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray last = "GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const QByteArray answer = rawExchange(one + one + last);
    QCOMPARE(answer.count("HTTP/1.1 404 "), 3);
}

void DevServerTest::noSecretsStoredOrLogged()
{
    const QByteArray accounts = accountsFile();
    QVERIFY(accounts.contains("\"alice\""));
    QVERIFY(accounts.contains("pbkdf2-hmac-sha256"));
    _log += _server->readAllStandardError();
    QVERIFY(_log.contains("POST /api/login/auth/json 200"));
    QVERIFY(_secrets.size() > 5);
    for (const QString &secret : std::as_const(_secrets)) {
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!accounts.contains(secret.toUtf8()), "the accounts file holds a secret in the clear");
        QVERIFY2(!accounts.contains(QUrl::toPercentEncoding(secret)), "the accounts file holds an encoded secret");
        QVERIFY2(!_log.contains(secret.toUtf8()), "the log holds a secret");
        QVERIFY2(!_log.contains(QUrl::toPercentEncoding(secret)), "the log holds an encoded secret");
    }
    QVERIFY2(!_log.contains("_lkey") && !_log.contains("pageId="), "the log holds a query");
}

void DevServerTest::restartKeepsAccounts()
{
    const Session before = demoSession();
    int exitCode = -1;
    QVERIFY2(stop(&exitCode), "the devserver did not stop on SIGTERM");
    QCOMPARE(exitCode, 0);
    QVERIFY2(start(), "the devserver did not start again");

    QCOMPARE(signIn(QStringLiteral("alice"), QStringLiteral(" Pässwörd €1 ")).result(), QStringLiteral("ok"));
    const Answer profile = get(QStringLiteral("/api/profile/info/json/"),
                               {{QStringLiteral("_uid"), QString::number(before.uid)},
                                {QStringLiteral("_lkey"), QString::fromUtf8(before.loginKey)}});
    QCOMPARE(profile.status, 200);
    QCOMPARE(profile.json.value(QStringLiteral("username")).toString(), demoUser);
    // Not seeded twice.
    QCOMPARE(accountsFile().count("\"username\": \"demo\""), 1);
}

QTEST_GUILESS_MAIN(DevServerTest)
#include "tst_devserver.moc"

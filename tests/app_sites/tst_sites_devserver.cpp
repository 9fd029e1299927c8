// The site service and the drive-token keeper the whole way: the devserver as the backend, its
// real rclone serves as the drives, the app's WebDAV client on top.

#include "devserver_fixture.h"
#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "temporary_preferences.h"

#include "services/base_api_service.h"
#include "services/cloud_drive_service.h"
#include "services/session_manager.h"
#include "services/webdav_service.h"
#include "services/website_service.h"

#include <QDirIterator>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::DevServerFixture;
using TestSupport::runToEnd;
using TestSupport::secureValues;

namespace {

QStringList namesIn(const QList<WebDAVItem> &items)
{
    QStringList names;
    for (const WebDAVItem &item : items)
        names << item.name().toString();
    // Sorting makes the comparisons independent of the order in which the drive lists its entries.
    names.sort();
    return names;
}

// Runs the task to its end and returns the kind carried by a CloudDriveException, filling message
// with its text if a pointer is given. It returns nullopt when the task finishes normally;
// exceptions of any other type pass through to the test.
template<typename T>
std::optional<CloudDriveFailure> failureKind(QCoro::Task<T> task, QString *message = nullptr)
{
    try {
        runToEnd(std::move(task));
    } catch (const CloudDriveException &e) {
        if (message)
            *message = e.message();
        return e.failure();
    }
    return std::nullopt;
}

// Reads the token the app saved for the page from the in-memory secure storage, under the
// service's own key for that page. The tests treat an empty result as no saved token.
QString stored(const QString &pageId)
{
    return secureValues().value(CloudDriveService::tokenKey(pageId));
}

} // namespace

// The private slots run in declaration order and share one devserver, the secure storage and the
// WebDAVService singleton, so each test starts from what the previous ones left behind. For
// example, aSiteWithoutDomain expects drive 401 to still be connected from connectListsTheDrive.
class TestSitesDevServer : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    DevServerFixture _server;
    // Filled only through remember, and scanned at the end by theDevServerKeepsNoPlainToken.
    QStringList _tokens; // every token the app held: none may reach the devserver's data

    // Call this right after any step that may issue a token. Empty tokens and tokens already
    // recorded are skipped, so the list holds each distinct token once.
    void remember(const QString &pageId)
    {
        if (const QString token = stored(pageId); !token.isEmpty() && !_tokens.contains(token))
            _tokens << token;
    }

    // A Depth 0 PROPFIND against the drive with basic credentials. The tests read 207 as the token
    // being accepted and 401 as it being refused.
    static int propfind(const QString &host, const QString &user, const QString &token)
    {
        return DevServerFixture::davRequest("PROPFIND", host, user, token, {{"Depth", "0"}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary preferences must be usable before openFresh gives the run an empty store.
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        // Installs the in-memory secure storage whose contents secureValues exposes to these
        // tests.
        TestSupport::installSecureStorage();
        TestSupport::SeedAccount carol{u"carol"_s, u"carol@example.test"_s, u"secret99"_s, {}, {}};
        carol.sites.append({u"401"_s, u"Carol Shop"_s, u"carol-shop.vantry.site"_s,
                            {{u"index.html"_s, "<h1>Carol</h1>"}, {u"products/list.csv"_s, "sku,name\n1,Mug\n"}}, false,
                            {}, {}});
        carol.sites.append({u"402"_s, u"Carol Old"_s, u"carol-old.vantry.site"_s, {{u"old.txt"_s, "old"}}, true, {}, {}});
        // Site 403 is seeded with no domain, which aSiteWithoutDomain relies on until
        // moveThenConnectUnderTheNewName gives it one.
        carol.sites.append({u"403"_s, u"Carol New"_s, QString(), {}, false, {}, {}});
        carol.sites.append({u"404"_s, u"Carol Fresh"_s, u"carol-fresh.vantry.site"_s, {}, false, {}, {}});
        _server.addAccount(carol);
        QString error;
        // start reports its reason through error, which becomes the failure text.
        QVERIFY2(_server.start(&error), qPrintable(error));
        // The app must be pointed at the devserver before signing in or calling any service.
        _server.pointAppAt();
        const auto login = _server.signIn(u"carol"_s, u"secret99"_s);
        QVERIFY(login);
        runToEnd(SessionManager::saveSession(login->uid, login->loginKey));
        // Saving the session gives the services credentials, while the logout makes sure the tests
        // start with no drive connected.
        runToEnd(WebDAVService::instance().logout());
    }

    void cleanupTestCase()
    {
        runToEnd(WebDAVService::instance().logout());
        _server.stop();
    }

    void touchpoints()
    {
        const QList<Page> pages = runToEnd(WebsiteService::fetchTouchpoints());
        QStringList ids;
        for (const Page &page : pages)
            ids << page.id;
        // Pages arrive in seed order. Site 403, seeded without a domain, yields an empty optional
        // at index 2.
        QCOMPARE(ids, (QStringList{u"401"_s, u"402"_s, u"403"_s, u"404"_s}));
        QCOMPARE(pages[0].title, u"Carol Shop"_s);
        QCOMPARE(pages[0].domain, std::optional<QString>(u"carol-shop.vantry.site"_s));
        QVERIFY(!pages[2].domain);
    }

    void connectListsTheDrive()
    {
        runToEnd(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s));
        WebDAVService &dav = WebDAVService::instance();
        QCOMPARE(dav.username(), std::optional<QString>(u"carol-shop.vantry.site"_s));
        QCOMPARE(dav.label(), std::optional<QString>(u"Carol Shop"_s));
        QVERIFY(!stored(u"401"_s).isEmpty());
        QCOMPARE(dav.token(), std::optional<QString>(stored(u"401"_s)));
        remember(u"401"_s);

        // Besides the seeded files, the root also lists a vantry folder that was never seeded. It
        // comes from the drive side and holds a README.md.
        QCOMPARE(namesIn(runToEnd(dav.listItems(u"/"_s))), (QStringList{u"index.html"_s, u"products"_s, u"vantry"_s}));
        QCOMPARE(namesIn(runToEnd(dav.listItems(u"/products/"_s))), QStringList{u"list.csv"_s});
        QVERIFY(namesIn(runToEnd(dav.listItems(u"/vantry/"_s))).contains(u"README.md"_s));

        // Connecting again takes the saved token: it stays as it is.
        const QString before = stored(u"401"_s);
        runToEnd(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s));
        QCOMPARE(stored(u"401"_s), before);
    }

    // Uses the connection left by connectListsTheDrive. A PUT inside vantry/ is refused with 403,
    // while the same PUT at the root creates the file with 201.
    void writesUnderTheDocsAreRefused()
    {
        const WebDAVService &dav = WebDAVService::instance();
        const QString host = *dav.host();
        QCOMPARE(DevServerFixture::davRequest("PUT", host + u"vantry/agent-notes.md"_s, *dav.username(), *dav.token(), {},
                                              "notes"),
                 403);
        QCOMPARE(DevServerFixture::davRequest("PUT", host + u"agent-notes.md"_s, *dav.username(), *dav.token(), {},
                                              "notes"),
                 201);
    }

    // A site without a domain fails with needsDomain on both connect and resolve. No token is
    // stored, and the current connection stays on 401.
    void aSiteWithoutDomain()
    {
        QString message;
        QCOMPARE(failureKind(CloudDriveService::connect(u"Carol New"_s, u"403"_s), &message),
                 std::optional(CloudDriveFailure::needsDomain));
        QVERIFY(message.startsWith(u"This touchpoint has no domain yet."_s));
        QCOMPARE(failureKind(CloudDriveService::resolve(u"403"_s)), std::optional(CloudDriveFailure::needsDomain));
        QVERIFY(!secureValues().contains(CloudDriveService::tokenKey(u"403"_s)));
        QCOMPARE(WebDAVService::instance().pageId(), std::optional<QString>(u"401"_s));
    }

    // Site 402 cannot connect without rotation; the message names its domain. Passing true as the
    // third argument rotates the token and connects, and the earlier failure left the previous
    // drive in place.
    void aLostTokenNeedsRotation()
    {
        QString message;
        QCOMPARE(failureKind(CloudDriveService::connect(u"Carol Old"_s, u"402"_s), &message),
                 std::optional(CloudDriveFailure::needsRotation));
        QVERIFY2(message.contains(u"carol-old.vantry.site"_s), qPrintable(message));
        QCOMPARE(WebDAVService::instance().pageId(), std::optional<QString>(u"401"_s)); // still the previous drive

        runToEnd(CloudDriveService::connect(u"Carol Old"_s, u"402"_s, true));
        remember(u"402"_s);
        QCOMPARE(WebDAVService::instance().username(), std::optional<QString>(u"carol-old.vantry.site"_s));
        QCOMPARE(namesIn(runToEnd(WebDAVService::instance().listItems(u"/"_s))), (QStringList{u"old.txt"_s, u"vantry"_s}));
    }

    // Reconnects to 401 first so that host refers to its drive. After rotation only the fresh
    // token is stored and in use, and the backend refuses the old one with 401.
    void rotationRetiresTheOldToken()
    {
        runToEnd(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s));
        const QString old = stored(u"401"_s);
        const QString host = *WebDAVService::instance().host();
        runToEnd(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s, true));
        remember(u"401"_s);
        const QString fresh = stored(u"401"_s);
        QVERIFY(!fresh.isEmpty() && fresh != old);
        QCOMPARE(WebDAVService::instance().token(), std::optional<QString>(fresh));
        QCOMPARE(propfind(host, u"carol-shop.vantry.site"_s, old), 401);
        QCOMPARE(propfind(host, u"carol-shop.vantry.site"_s, fresh), 207);
        QVERIFY(namesIn(runToEnd(WebDAVService::instance().listItems(u"/"_s))).contains(u"index.html"_s));
    }

    void aRejectedSavedTokenIsForgotten()
    {
        // Plants a token the backend never issued, standing in for a saved token it has since
        // retired.
        secureValues().insert(CloudDriveService::tokenKey(u"401"_s), u"stale-token"_s);
        QCOMPARE(failureKind(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s)),
                 std::optional(CloudDriveFailure::needsRotation));
        // The refused token is dropped from storage rather than kept. The rotation that follows
        // leaves 401 with a valid token for the later tests.
        QVERIFY(!secureValues().contains(CloudDriveService::tokenKey(u"401"_s)));
        runToEnd(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s, true));
        remember(u"401"_s);
    }

    void moveThenConnectUnderTheNewName()
    {
        // The returned full domain keeps the site's label and takes the new extension: carol-shop
        // plus vantry.store gives carol-shop.vantry.store.
        QCOMPARE(runToEnd(WebsiteService::updateFreeSubdomain(u"vantry.store"_s, u"401"_s)), u"carol-shop.vantry.store"_s);
        const QString oldHost = *WebDAVService::instance().host();
        const QString oldToken = stored(u"401"_s);
        // What the agent-connect tab does after a move.
        runToEnd(CloudDriveService::forgetToken(u"401"_s));
        runToEnd(CloudDriveService::connect(u"Carol Shop"_s, u"401"_s));
        remember(u"401"_s);
        WebDAVService &dav = WebDAVService::instance();
        QCOMPARE(dav.username(), std::optional<QString>(u"carol-shop.vantry.store"_s));
        QVERIFY(namesIn(runToEnd(dav.listItems(u"/"_s))).contains(u"index.html"_s));
        // The token held before the move no longer opens the drive at its old host and old user
        // name.
        QCOMPARE(propfind(oldHost, u"carol-shop.vantry.site"_s, oldToken), 401);

        // Once site 403 has a domain, it connects without the needsDomain failure seen in
        // aSiteWithoutDomain.
        QCOMPARE(runToEnd(WebsiteService::updateFreeSubdomain(u"vantry.page"_s, u"403"_s)), u"carol-new.vantry.page"_s);
        runToEnd(CloudDriveService::connect(u"Carol New"_s, u"403"_s));
        remember(u"403"_s);
        QCOMPARE(dav.username(), std::optional<QString>(u"carol-new.vantry.page"_s));
    }

    // resolve stores the token as soon as it returns credentials, yet leaves the WebDAVService
    // connection alone. A second call reuses the stored token instead of issuing another.
    void resolveSavesAtOnceAndUsesTheSavedToken()
    {
        const std::optional<QString> pageBefore = WebDAVService::instance().pageId();
        const DriveCredentials fresh = runToEnd(CloudDriveService::resolve(u"404"_s));
        QCOMPARE(fresh.pageId, u"404"_s);
        QCOMPARE(fresh.user, u"carol-fresh.vantry.site"_s);
        QCOMPARE(stored(u"404"_s), fresh.token);
        remember(u"404"_s);
        QCOMPARE(propfind(fresh.url, fresh.user, fresh.token), 207);

        const DriveCredentials again = runToEnd(CloudDriveService::resolve(u"404"_s));
        QCOMPARE(again.token, fresh.token);
        QCOMPARE(again.url, fresh.url);
        QCOMPARE(WebDAVService::instance().pageId(), pageBefore); // the in-app connection is untouched

        // Forgotten on this device, while the backend keeps its digest: only a rotation helps.
        runToEnd(CloudDriveService::forgetToken(u"404"_s));
        // With the token forgotten on the device, resolve cannot obtain it again, fails with
        // needsRotation and stores nothing.
        QCOMPARE(failureKind(CloudDriveService::resolve(u"404"_s)), std::optional(CloudDriveFailure::needsRotation));
        QVERIFY(!secureValues().contains(CloudDriveService::tokenKey(u"404"_s)));
    }

    void theDevServerKeepsNoPlainToken()
    {
        // Several connects and rotations above each added a distinct token. Requiring at least
        // five keeps the scan from passing on an almost empty list.
        QVERIFY(_tokens.size() >= 5);
        // Hidden files and subdirectories are included, so no file in the devserver's data
        // directory escapes the scan for plain tokens.
        QDirIterator it(_server.dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            for (const QString &token : std::as_const(_tokens))
                QVERIFY2(!content.contains(token.toUtf8()), qPrintable(u"a plain token in "_s + file.fileName()));
        }
        // The devserver's log is checked as well, since a token could appear there without ever
        // being written to a data file.
        const QString log = _server.log();
        for (const QString &token : std::as_const(_tokens))
            QVERIFY2(!log.contains(token), "a plain token in the devserver's log");
    }
};

QTEST_GUILESS_MAIN(TestSitesDevServer)
#include "tst_sites_devserver.moc"

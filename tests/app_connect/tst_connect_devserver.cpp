// The Connect tab the whole way: the devserver as the backend, its real rclone serves as the
// drives, the real services below the tab. A refused move, a move to another free subdomain, a
// token rotation, and an agent that reaches the drive with what the tab copied.

#include "connect_test_support.h"
#include "devserver_fixture.h"

#include "screens/zuno/zuno_connect_tab.h"
#include "services/cloud_drive_service.h"
#include "services/session_manager.h"

#include <toolkit/button.h>
#include <toolkit/chip.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ConnectTest;
using TestSupport::DevServerFixture;
using TestSupport::runToEnd;

namespace {

const QString pageId = u"301"_s;

int propfind(const QString &url, const QString &user, const QString &token)
{
    return DevServerFixture::davRequest("PROPFIND", url, user, token, {{"Depth", "0"}});
}

QString savedToken()
{
    return TestSupport::secureValues().value(CloudDriveService::tokenKey(pageId));
}

} // namespace

class TestConnectDevServer : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    DevServerFixture _server;
    std::unique_ptr<VantryApp> _app;
    QPointer<ZunoConnectTab> _tab;

    void answer(const QString &dialogName, bool yes)
    {
        tk::Dialog *dialog = openDialog(_app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), dialogName);
        click(dialog->findChild<QAbstractButton *>(dialogName + (yes ? u"Confirm"_s : u"Cancel"_s)));
    }

    // The report of the action that just ran: waits for it, gives its text and clears it.
    QString report(QColor *background = nullptr)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(currentSnack(*_app), 60000); }();
        tk::SnackBar *bar = currentSnack(*_app);
        if (!bar)
            return {};
        const QString text = bar->text();
        if (background)
            *background = bar->background();
        messenger(*_app)->clear();
        return text;
    }

    QString copied(const QString &name)
    {
        click(find<QAbstractButton>(_tab, name));
        return QGuiApplication::clipboard()->text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        setUpApplication();

        TestSupport::SeedAccount merchant{u"merchant"_s, u"merchant@example.test"_s, u"secret99"_s, {}, {}};
        merchant.sites.append({pageId, u"Atelier"_s, u"atelier.vantry.site"_s,
                               {{u"index.html"_s, "<h1>Atelier</h1>"}}, false, {}, {}});
        // Holds the address a refused move asks for.
        merchant.sites.append({u"302"_s, u"Atelier Store"_s, u"atelier.vantry.store"_s, {}, false, {}, {}});
        _server.addAccount(merchant);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        _server.pointAppAt();
        const auto login = _server.signIn(u"merchant"_s, u"secret99"_s);
        QVERIFY(login);
        runToEnd(SessionManager::saveSession(login->uid, login->loginKey));

        seedConnection({});
        runToEnd(CloudDriveService::connect(u"Atelier"_s, pageId));
        QVERIFY(!savedToken().isEmpty());
        _app = showApp();
        _tab = new ZunoConnectTab;
        host(*_app, _tab);
    }

    void cleanupTestCase()
    {
        _app.reset();
        runToEnd(WebDAVService::instance().logout());
        _server.stop();
    }

    // The backend refuses an address another site holds: its text in red, nothing changed.
    void moveRefused()
    {
        const QString token = savedToken();
        click(find<tk::Chip>(_tab, u"zunoSubdomainChip:vantry.store"_s));
        answer(u"zunoMoveDialog"_s, true);
        QColor background;
        QCOMPARE(report(&background), u"This address is already taken"_s);
        QCOMPARE(background, QColor(0xFFDC2626));
        QCOMPARE(labelText(_tab, u"zunoSiteAddressValue"_s), u"atelier.vantry.site"_s);
        QVERIFY(savedToken() == token);
        QVERIFY(WebDAVService::instance().token() == token);
        QCOMPARE(propfind(*WebDAVService::instance().host(), u"atelier.vantry.site"_s, token), 207);
        QVERIFY(find<tk::Chip>(_tab, u"zunoSubdomainChip:vantry.site"_s)->isChecked());
        QVERIFY(find<tk::Chip>(_tab, u"zunoSubdomainChip:vantry.store"_s)->isEnabled());
    }

    // Confirmed, the site moves; the drive answers under its new name with the new token, and
    // the old name with the old token is turned away.
    void move()
    {
        const QString oldToken = savedToken();
        click(find<tk::Chip>(_tab, u"zunoSubdomainChip:vantry.shop"_s));
        answer(u"zunoMoveDialog"_s, true);
        QColor background;
        QCOMPARE(report(&background), u"Site moved to atelier.vantry.shop"_s);
        QCOMPARE(background, QColor(0xFF16A34A));
        QCOMPARE(labelText(_tab, u"zunoSiteAddressValue"_s), u"atelier.vantry.shop"_s);
        QCOMPARE(labelText(_tab, u"zunoUsernameValue"_s), u"atelier.vantry.shop"_s);
        QCOMPARE(labelText(_tab, u"zunoRemoteFolderValue"_s), u"sites/atelier.vantry.shop/"_s);
        QVERIFY(find<tk::Chip>(_tab, u"zunoSubdomainChip:vantry.shop"_s)->isChecked());

        const QString token = savedToken();
        QVERIFY(!token.isEmpty() && token != oldToken);
        QVERIFY(WebDAVService::instance().token() == token);
        QCOMPARE(WebDAVService::instance().label(), std::optional<QString>(u"Atelier"_s));
        QStringList names;
        for (const WebDAVItem &item : runToEnd(WebDAVService::instance().listItems(u"/"_s)))
            names << item.name().toString();
        names.sort();
        QCOMPARE(names, (QStringList{u"index.html"_s, u"vantry"_s}));
        const QString host = *WebDAVService::instance().host();
        QCOMPARE(propfind(host, u"atelier.vantry.shop"_s, token), 207);
        QCOMPARE(propfind(host, u"atelier.vantry.site"_s, oldToken), 401);
        QCOMPARE(propfind(host, u"atelier.vantry.shop"_s, oldToken), 401);
    }

    // A rotation shows the new token in clear; the drive takes it and refuses the old one.
    void rotate()
    {
        const QString oldToken = savedToken();
        auto *button = find<tk::Button>(_tab, u"zunoGenerateNewToken"_s);
        click(button);
        answer(u"zunoRotateDialog"_s, true);
        QColor background;
        QCOMPARE(report(&background), u"New token generated"_s);
        QCOMPARE(background, QColor(0xFF16A34A));
        QVERIFY(button->isEnabled());

        const QString token = savedToken();
        QVERIFY(!token.isEmpty() && token != oldToken);
        QVERIFY(WebDAVService::instance().token() == token);
        QVERIFY(labelText(_tab, u"zunoTokenValue"_s) == token);
        const QString host = *WebDAVService::instance().host();
        QCOMPARE(propfind(host, u"atelier.vantry.shop"_s, token), 207);
        QCOMPARE(propfind(host, u"atelier.vantry.shop"_s, oldToken), 401);
    }

    // An agent given only what the tab copied reaches the drive and reads the site's files.
    void agentReachesTheDrive()
    {
        const QString endpoint = copied(u"zunoEndpointCopy"_s);
        const QString user = copied(u"zunoUsernameCopy"_s);
        const QString token = copied(u"zunoTokenCopy"_s);
        QCOMPARE(propfind(endpoint, user, token), 207);
        QCOMPARE(DevServerFixture::davRequest("GET", endpoint + u"index.html"_s, user, token), 200);

        click(find<QAbstractButton>(_tab, u"zunoCopyInstructions"_s));
        const QString prompt = QGuiApplication::clipboard()->text();
        const auto line = [&prompt](const QString &name) {
            const QRegularExpression re(u"^- "_s + QRegularExpression::escape(name) + u": (.*)$"_s,
                                        QRegularExpression::MultilineOption);
            return re.match(prompt).captured(1);
        };
        QCOMPARE(line(u"Username"_s), user);
        QVERIFY(line(u"Secret token"_s) == token);
        QCOMPARE(propfind(endpoint, line(u"Username"_s), line(u"Secret token"_s)), 207);
        QVERIFY(prompt.contains(u"https://atelier.vantry.shop/vantry/README.md"_s));
    }
};

QTEST_MAIN(TestConnectDevServer)
#include "tst_connect_devserver.moc"

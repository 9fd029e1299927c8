// The Connect tab inside the real root view, over connections seeded into WebDAVService: what each
// card shows for each kind of connection, the secret token's masking, every copy button's
// clipboard text and notice, the questions that can be cancelled, and the visit-site launcher.

#include "connect_test_support.h"
#include "recording_url_launcher.h"
#include "test_http_server.h"

#include "common/app_snack.h"
#include "screens/zuno/zuno_connect_tab.h"
#include "services/agent_prompt.h"

#include <engine/channel.h>
#include <toolkit/button.h>
#include <toolkit/chip.h>
#include <toolkit/progress.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ConnectTest;

namespace {

// A 32-character token; the "full" row expects exactly 32 mask dots for it.
const QString shopToken = u"Zt8qkR2mN5vL0pX7wY3cB9dF4gH6jK1s"_s;

// Endpoint, site address (used as the user), token and two more fields; the instructions test
// expects "My Shop" to reach the prompt as the site's name.
Connection freeSite()
{
    return {u"http://127.0.0.1:9/"_s, u"shop.vantry.site"_s, shopToken, u"42"_s, u"My Shop"_s};
}

// Message handler for the url_launcher channel: only "launch" is answered, by recording the url
// and returning true; any other method throws MissingPluginException.
QCoro::Task<QVariant> openingLauncher(QString method, QVariantMap args)
{
    if (method != u"launch")
        throw engine::MissingPluginException(u"vantry/url_launcher"_s, method);
    TestSupport::launchedUrls() << args.value(u"url"_s).toString();
    co_return true;
}

} // namespace

// One app is shown for the whole case and each test hosts a new tab over freshly seeded values;
// init clears requests, launcher, snack bars and clipboard so nothing carries over from the
// previous test.
class TestConnectTab : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    // Local HTTP server the app is pointed at; tests that cancel or drop a question check that its
    // request list stays empty.
    TestHttpServer _api;
    std::unique_ptr<VantryApp> _app;

    // The connection is seeded before the tab is built and hosted, the order every test in this
    // file relies on.
    ZunoConnectTab *showTab(const Connection &connection, const QString &language = {})
    {
        seedConnection(connection);
        auto *tab = new ZunoConnectTab;
        host(*_app, tab, language);
        return tab;
    }

    // Labels and buttons are looked up by name: value(u"zunoToken") reads the label
    // "zunoTokenValue".
    QString value(const QString &field) const { return labelText(_app.get(), field + u"Value"_s); }
    tk::IconButton *button(const QString &name) const { return find<tk::IconButton>(_app.get(), name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        setUpApplication();
        QVERIFY(_api.start());
        // The app's API calls go to the local server instead of a real backend.
        qputenv("VANTRY_API_HOST", _api.baseUrl().toUtf8());
        // The fallback endpoint: the "no stored address" and "nothing" rows expect this URL when
        // the connection stores none.
        qputenv("VANTRY_WEBDAV_URL", "https://drive.example.test/");
        _app = showApp();
    }

    void init()
    {
        _api.reset();
        TestSupport::installRecordingUrlLauncher();
        messenger(*_app)->clear();
        QGuiApplication::clipboard()->clear();
    }

    void cleanupTestCase() { _app.reset(); }

    // shown lists the expected text of each of the four fields; an em dash marks an empty field,
    // and its copy button must then be disabled.
    void fields_data()
    {
        QTest::addColumn<Connection>("connection");
        QTest::addColumn<QStringList>("shown"); // endpoint, remote folder, user, token
        QTest::addColumn<bool>("hasToken");
        QTest::newRow("full") << freeSite()
                              << QStringList{u"http://127.0.0.1:9/"_s, u"sites/shop.vantry.site/"_s,
                                             u"shop.vantry.site"_s, QString(32, QChar(0x2022))}
                              << true;
        QTest::newRow("no stored address") << Connection{{}, u"shop.vantry.site"_s, shopToken, u"42"_s, {}}
                                           << QStringList{u"https://drive.example.test/"_s,
                                                          u"sites/shop.vantry.site/"_s, u"shop.vantry.site"_s,
                                                          QString(32, QChar(0x2022))}
                                           << true;
        QTest::newRow("no token") << Connection{u"http://127.0.0.1:9/"_s, u"shop.vantry.site"_s, {}, u"42"_s, {}}
                                  << QStringList{u"http://127.0.0.1:9/"_s, u"sites/shop.vantry.site/"_s,
                                                 u"shop.vantry.site"_s, u"—"_s}
                                  << false;
        QTest::newRow("nothing") << Connection{}
                                 << QStringList{u"https://drive.example.test/"_s, u"—"_s, u"—"_s, u"—"_s} << false;
    }

    void fields()
    {
        QFETCH(Connection, connection);
        QFETCH(QStringList, shown);
        QFETCH(bool, hasToken);
        showTab(connection);
        const QStringList names{u"zunoEndpoint"_s, u"zunoRemoteFolder"_s, u"zunoUsername"_s, u"zunoToken"_s};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(value(names[i]), shown[i]);
            // A copy button is enabled exactly when its field shows something other than the dash.
            QCOMPARE(button(names[i] + u"Copy"_s)->isEnabled(), shown[i] != u"—");
        }
        QCOMPARE(button(u"zunoTokenEye"_s)->isEnabled(), hasToken);
        QCOMPARE(labelText(_app.get(), u"zunoEndpointCaption"_s), u"WEBDAV ENDPOINT"_s);
        QCOMPARE(labelText(_app.get(), u"zunoTokenCaption"_s), u"SECRET TOKEN"_s);
        // The instructions and visit-site buttons, and the site address, all depend only on
        // whether the connection has a user.
        const bool hasUser = !connection.user.isEmpty();
        QCOMPARE(find<QAbstractButton>(_app.get(), u"zunoCopyInstructions"_s)->isEnabled(), hasUser);
        QCOMPARE(find<QAbstractButton>(_app.get(), u"zunoVisitSite"_s)->isEnabled(), hasUser);
        QCOMPARE(labelText(_app.get(), u"zunoSiteAddressValue"_s), hasUser ? connection.user : u"—"_s);
    }

    // The mask length is not the token length: these rows expect the dots clamped between 8 and
    // 32, so 5 gives 8, 20 gives 20 and 64 gives 32.
    void tokenMask_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("dots");
        QTest::newRow("5 characters") << 5 << 8;
        QTest::newRow("20 characters") << 20 << 20;
        QTest::newRow("64 characters") << 64 << 32;
    }

    // Masked, the token appears nowhere a user or a screen reader could read it; the eye shows it
    // and hides it again, and a new visit of the tab starts masked.
    void tokenMask()
    {
        QFETCH(int, length);
        QFETCH(int, dots);
        QString token;
        // Letters cycle from a to z, so a 5-character token is "abcde" and a 64-character one
        // repeats the alphabet.
        for (int i = 0; i < length; ++i)
            token += QChar(u'a' + i % 26);
        Connection connection = freeSite();
        connection.token = token;
        ZunoConnectTab *tab = showTab(connection);
        QCOMPARE(value(u"zunoToken"_s), QString(dots, QChar(0x2022)));
        // Every text a user or screen reader could read is checked, not only the value label.
        for (const QString &text : readableTexts(tab))
            QVERIFY2(!text.contains(token), qPrintable(u"the token is readable in: "_s + text));

        tk::IconButton *eye = button(u"zunoTokenEye"_s);
        QCOMPARE(eye->iconName(), u"visibility"_s);
        click(eye);
        QCOMPARE(value(u"zunoToken"_s), token);
        QCOMPARE(eye->iconName(), u"visibility_off"_s);
        click(eye);
        QCOMPARE(value(u"zunoToken"_s), QString(dots, QChar(0x2022)));
        // Left revealed on purpose, so the next check proves a newly hosted tab starts masked
        // instead of keeping this state.
        click(eye);

        showTab(connection);
        QCOMPARE(value(u"zunoToken"_s), QString(dots, QChar(0x2022)));
    }

    void copyButtons_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        QTest::newRow("endpoint") << u"zunoEndpoint"_s << u"http://127.0.0.1:9/"_s << u"WebDAV endpoint copied"_s;
        QTest::newRow("remote folder") << u"zunoRemoteFolder"_s << u"sites/shop.vantry.site/"_s
                                       << u"Remote folder copied"_s;
        QTest::newRow("username") << u"zunoUsername"_s << u"shop.vantry.site"_s << u"Username copied"_s;
        // The label shows only dots, yet the clipboard must hold the real token.
        QTest::newRow("masked token") << u"zunoToken"_s << shopToken << u"Secret token copied"_s;
    }

    // Each copy button puts exactly its value on the clipboard (the real token while it is masked)
    // and shows a short notice that sits on the bottom edge.
    void copyButtons()
    {
        QFETCH(QString, field);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        showTab(freeSite());
        click(button(field + u"Copy"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        tk::SnackBar *bar = currentSnack(*_app);
        QVERIFY(bar);
        QCOMPARE(bar->text(), notice);
        QCOMPARE(bar->behavior(), tk::SnackBarBehavior::fixed);
        QCOMPARE(bar->duration(), std::chrono::milliseconds(2000));
        QCOMPARE(bar->background(), tk::Theme::of(bar).snackBarColor());
        // Only a secret is marked for clipboard managers.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Only the token row must carry the KDE password-manager hint; the other three copies must
        // not.
        QCOMPARE(data->hasFormat(u"x-kde-passwordManagerHint"_s), field == u"zunoToken");
        // Copying does not reveal the token: the label stays at 32 dots.
        QCOMPARE(value(u"zunoToken"_s), QString(32, QChar(0x2022)));
    }

    // The copy notice waits behind a snack bar already on screen instead of hiding it.
    void copyNoticeWaitsItsTurn()
    {
        ZunoConnectTab *tab = showTab(freeSite());
        AppSnackOptions red;
        red.background = QColor(0xFFDC2626);
        // A red snack bar is already on screen when the copy button is clicked.
        showAppSnack(tab, u"Earlier message"_s, red);
        click(button(u"zunoUsernameCopy"_s));
        QCOMPARE(currentSnack(*_app)->text(), u"Earlier message"_s);
        // The copy notice waits in the queue as the only pending message.
        QCOMPARE(messenger(*_app)->queuedCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(currentSnack(*_app) ? currentSnack(*_app)->text() : QString(),
                                  u"Username copied"_s, 10000);
        // After the earlier message the notice appears, then disappears with nothing left on
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(!currentSnack(*_app), 10000);
    }

    void instructions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("tokenNote");
        QTest::newRow("en") << u"en"_s << u"Agent instructions copied"_s
                            << u"IMPORTANT: this token is the password to the drive."_s;
        QTest::newRow("de") << u"de"_s << u"Anweisungen für den Agenten kopiert"_s
                            << u"WICHTIG: Dieses Token ist das Passwort für das Laufwerk."_s;
    }

    // The copied instructions are the prompt in the tab's language, with the connection's token.
    void instructions()
    {
        QFETCH(QString, language);
        QFETCH(QString, notice);
        QFETCH(QString, tokenNote);
        showTab(freeSite(), language);
        click(find<QAbstractButton>(_app.get(), u"zunoCopyInstructions"_s));
        const QString copied = QGuiApplication::clipboard()->text();
        // The whole clipboard text must equal the prompt built for this connection in the row's
        // language, with no value for the optional argument.
        QCOMPARE(copied, AgentPrompt::build(u"shop.vantry.site"_s, language, u"sites/shop.vantry.site/"_s,
                                            u"My Shop"_s, u"shop.vantry.site"_s, std::nullopt, shopToken));
        QVERIFY(copied.contains(u"shop.vantry.site"_s));
        QVERIFY(copied.contains(shopToken));
        QVERIFY2(copied.contains(tokenNote), qPrintable(copied.left(400)));
        QCOMPARE(currentSnack(*_app)->text(), notice);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(u"x-kde-passwordManagerHint"_s));
    }

    void siteAddress_data()
    {
        QTest::addColumn<QString>("address");
        // An empty selectedChip means the chips and the free-subdomain row are hidden.
        QTest::addColumn<QString>("selectedChip"); // "" : no chips
        QTest::addColumn<bool>("note");
        QTest::newRow("free subdomain") << u"shop.vantry.store"_s << u"vantry.store"_s << false;
        QTest::newRow("deeper free subdomain") << u"a.b.vantry.page"_s << u"vantry.page"_s << false;
        QTest::newRow("custom domain") << u"www.myshop.com"_s << QString() << true;
        // Ends in "vantry.site" but with no dot before it, so it counts as a custom domain, not a
        // free subdomain.
        QTest::newRow("suffix without its dot") << u"myvantry.site"_s << QString() << true;
        QTest::newRow("no address") << QString() << QString() << false;
    }

    void siteAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, selectedChip);
        QFETCH(bool, note);
        Connection connection = freeSite();
        connection.user = address;
        ZunoConnectTab *tab = showTab(connection);
        QWidget *chips = findAny(tab, u"zunoSubdomainChips"_s);
        QCOMPARE(chips->isVisibleTo(tab), !selectedChip.isEmpty());
        QCOMPARE(findAny(tab, u"zunoFreeSubdomain"_s)->isVisibleTo(tab), !selectedChip.isEmpty());
        QCOMPARE(findAny(tab, u"zunoCustomDomainNote"_s)->isVisibleTo(tab), note);
        if (note)
            QVERIFY(labelText(tab, u"zunoCustomDomainNote"_s).contains(u"*.vantry.site"_s));
        const QList<tk::Chip *> all = chips->findChildren<tk::Chip *>();
        // All five suffix chips exist even when the row is hidden; at most one of them is checked.
        QCOMPARE(all.size(), 5);
        for (tk::Chip *chip : all)
            QCOMPARE(chip->isChecked(), chip->text() == selectedChip);
        QVERIFY(!findAny(tab, u"zunoMoveProgress"_s)->isVisibleTo(tab));
    }

    // The chip of the current suffix cannot start a move; another one asks first, naming the new
    // address made of the first label and the chosen suffix. No and closing ask the backend nothing.
    void moveQuestion_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("closed with Escape") << true;
    }

    void moveQuestion()
    {
        QFETCH(bool, escape);
        ZunoConnectTab *tab = showTab(freeSite());
        // Clicking the chip of the current suffix must open no dialog and leave it checked.
        auto *current = find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.site"_s);
        QTest::mouseClick(current, Qt::LeftButton);
        settle();
        QVERIFY(!openDialog(tab));
        QVERIFY(current->isChecked());

        auto *other = find<tk::Chip>(tab, u"zunoSubdomainChip:vantry.shop"_s);
        QTest::mouseClick(other, Qt::LeftButton);
        settle();
        tk::Dialog *dialog = openDialog(tab);
        QVERIFY(dialog);
        QCOMPARE(dialogText(dialog, u"tkDialogTitle"_s), u"Move the site to vantry.shop?"_s);
        const QString body = dialogText(dialog, u"tkDialogText"_s);
        // The new address keeps the first label, "shop", and adds the chosen suffix.
        QVERIFY(body.startsWith(u"The site becomes shop.vantry.shop.\n\n"_s));
        QVERIFY(body.contains(u"connected to shop.vantry.site will have"_s));
        // The chosen chip stays unchecked while the question is open, and again after it is
        // cancelled.
        QVERIFY(!other->isChecked());
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            click(dialog->findChild<QAbstractButton *>(u"zunoMoveDialogCancel"_s));
        QTRY_VERIFY(!openDialog(tab));
        settle();
        // Neither Cancel nor Escape may reach the backend.
        QVERIFY(_api.requests().isEmpty());
        QVERIFY(current->isChecked());
        QVERIFY(!other->isChecked());
        QVERIFY(!findAny(tab, u"zunoMoveProgress"_s)->isVisibleTo(tab));
        QVERIFY(!currentSnack(*_app));
        QCOMPARE(labelText(tab, u"zunoSiteAddressValue"_s), u"shop.vantry.site"_s);
    }

    void rotationQuestionCancelled()
    {
        ZunoConnectTab *tab = showTab(freeSite());
        click(find<QAbstractButton>(tab, u"zunoGenerateNewToken"_s));
        tk::Dialog *dialog = openDialog(tab);
        QVERIFY(dialog);
        QCOMPARE(dialogText(dialog, u"tkDialogTitle"_s), u"Generate a new token?"_s);
        QVERIFY(dialogText(dialog, u"tkDialogText"_s).startsWith(u"The current token stops working immediately."_s));
        QCOMPARE(dialog->findChild<QAbstractButton *>(u"zunoRotateDialogConfirm"_s)->text(), u"Generate"_s);
        click(dialog->findChild<QAbstractButton *>(u"zunoRotateDialogCancel"_s));
        QTRY_VERIFY(!openDialog(tab));
        settle();
        QVERIFY(_api.requests().isEmpty());
        QCOMPARE(value(u"zunoToken"_s), QString(32, QChar(0x2022)));
        QVERIFY(find<QAbstractButton>(tab, u"zunoGenerateNewToken"_s)->isEnabled());
    }

    void visitSite_data()
    {
        // Code 1 keeps the recording launcher that init installs; code 0 replaces it with a
        // handler that reports success.
        QTest::addColumn<int>("launcher"); // 0 opens, 1 answers it could not, 2 fails
        QTest::addColumn<bool>("snack");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("not opened") << 1 << true;
        QTest::newRow("launcher fails") << 2 << true;
    }

    void visitSite()
    {
        QFETCH(int, launcher);
        QFETCH(bool, snack);
        if (launcher == 0)
            engine::MessageChannel(u"vantry/url_launcher"_s).setMessageHandler(&openingLauncher);
        else if (launcher == 2)
            TestSupport::installFailingUrlLauncher();
        showTab(freeSite());
        click(find<QAbstractButton>(_app.get(), u"zunoVisitSite"_s));
        QTRY_VERIFY(snack == (currentSnack(*_app) != nullptr));
        // A launcher that fails records no url, so the list is checked only for the other two
        // rows.
        if (launcher != 2)
            QCOMPARE(TestSupport::launchedUrls(), QStringList{u"https://shop.vantry.site"_s});
        if (snack) {
            // Both failure kinds show the same red message naming the address.
            QCOMPARE(currentSnack(*_app)->text(), u"Could not open https://shop.vantry.site"_s);
            QCOMPARE(currentSnack(*_app)->background(), QColor(0xFFDC2626));
        }
    }

    // Leaving the tab while a question is open drops the answer: nothing is asked of the backend.
    void questionOutlivesTheTab()
    {
        ZunoConnectTab *tab = showTab(freeSite());
        click(find<QAbstractButton>(tab, u"zunoGenerateNewToken"_s));
        tk::Dialog *dialog = openDialog(tab);
        QVERIFY(dialog);
        QPointer<ZunoConnectTab> guard(tab);
        // Replacing the frame's body destroys the tab; the QPointer guard turns null once that
        // happens.
        frameOf(*_app)->setBody(new QWidget);
        QTRY_VERIFY(!guard);
        // Confirms the dialog only after its tab is gone.
        click(dialog->findChild<QAbstractButton *>(u"zunoRotateDialogConfirm"_s));
        QTRY_VERIFY(!openDialog(_app.get()));
        // A short wait lets any late request or snack bar appear before the checks that none did.
        QTest::qWait(100);
        QVERIFY(_api.requests().isEmpty());
        QVERIFY(!currentSnack(*_app));
    }
};

QTEST_MAIN(TestConnectTab)
#include "tst_connect_tab.moc"

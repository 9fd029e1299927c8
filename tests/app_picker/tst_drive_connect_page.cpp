// The site picker's views inside the real root view and home container, against a scripted backend:
// loading, the error view and its retry, the empty view, the list and its cards, the header.

#include "picker_test_support.h"

#include "devserver_fixture.h"
#include "services/session_manager.h"

#include <toolkit/progress.h>
#include <toolkit/scroll_page.h>

#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;
using PickerTest::find;
using PickerTest::Site;

class TestDriveConnectPage : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;

    // Answers "mypages" from the queue (the last one stays), every other request with a refusal.
    QList<ScriptedResponse> _sites;

    void answerSites(QList<ScriptedResponse> answers)
    {
        _sites = std::move(answers);
        _api.setHandler([this](const RecordedRequest &r) {
            if (PickerTest::methodOf(r) != u"mypages" || _sites.isEmpty())
                return ScriptedResponse::json(PickerTest::koAnswer(u"unexpected"_s));
            return _sites.size() > 1 ? _sites.takeFirst() : _sites.first();
        });
    }

    static QString view(const QWidget *root)
    {
        for (const char *name : {"zunoPickerLoading", "zunoPickerError", "zunoPickerEmpty", "zunoPickerList"})
            if (find(root, QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        PickerTest::setUpApplication();
    }

    void init() { PickerTest::startSignedIn(_preferences, _api); }

    // The spinner while the answer is on its way, then one card per site in the server's order.
    void loadingThenList()
    {
        answerSites({ScriptedResponse::delayed(
            400, PickerTest::sitesAnswer({{u"1"_s, u"Bakery"_s, u"bakery.example.test"_s},
                                          {u"2"_s, u"Florist"_s, u"florist.example.test"_s},
                                          {u"3"_s, u"Cafe"_s, u"cafe.example.test"_s}}))});
        auto app = PickerTest::showSignedInApp();
        QTRY_VERIFY(PickerTest::picker(app.get()));
        QCOMPARE(view(app.get()), u"zunoPickerLoading"_s);
        auto *spinner = find<tk::CircularProgress>(app.get(), u"zunoPickerSpinner"_s);
        QVERIFY(spinner);

        QTRY_COMPARE(view(app.get()), u"zunoPickerList"_s);
        const QList<tk::Card *> shown = PickerTest::cards(app.get());
        QCOMPARE(shown.size(), 3);
        QStringList titles;
        for (tk::Card *c : shown)
            titles << PickerTest::labelText(c, u"zunoSiteTitle"_s);
        QCOMPARE(titles, (QStringList{u"Bakery"_s, u"Florist"_s, u"Cafe"_s}));
        QCOMPARE(PickerTest::requestsFor(_api, u"mypages"_s), 1);
        // The request carries the session and asks for the first page of 50.
        const RecordedRequest request = _api.requests().first();
        QCOMPARE(request.header("uid"), QByteArray("7"));
        QCOMPARE(PickerTest::formValue(request, u"per_page"_s), u"50"_s);
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
    }

    // The devserver's demo account: its three sites in order, the one without a domain in amber.
    void theDemoAccountAtTheDevserver()
    {
        TestSupport::DevServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        server.pointAppAt();
        const auto login = server.signIn(QString::fromLatin1(server.demoUser), QString::fromLatin1(server.demoPassword));
        QVERIFY(login);
        TestSupport::runToEnd(SessionManager::saveSession(login->uid, login->loginKey));
        auto app = PickerTest::showSignedInApp();
        QTRY_COMPARE(view(app.get()), u"zunoPickerList"_s);
        QStringList lines;
        for (tk::Card *c : PickerTest::cards(app.get()))
            lines << PickerTest::labelText(c, u"zunoSiteTitle"_s) + u" | "_s + PickerTest::labelText(c, u"zunoSiteDomain"_s);
        QCOMPARE(lines, (QStringList{u"Demo Shop | demo-shop.vantry.site"_s, u"Atelier Demo | atelier-demo.vantry.site"_s,
                                     u"Bottega Nuova | No domain connected yet"_s}));
        app.reset();
        server.stop();
    }

    // The second line of a card, and whether its mount button can be pressed.
    void domainLine_data()
    {
        QTest::addColumn<std::optional<QString>>("domain");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("amber");
        QTest::newRow("plain") << std::optional(u"shop.example.test"_s) << u"shop.example.test"_s << false;
        QTest::newRow("blanks around") << std::optional(u"  shop.example.test  "_s) << u"shop.example.test"_s << false;
        QTest::newRow("absent") << std::optional<QString>() << u"No domain connected yet"_s << true;
        QTest::newRow("empty") << std::optional(QString()) << u"No domain connected yet"_s << true;
        QTest::newRow("blanks only") << std::optional(u"   "_s) << u"No domain connected yet"_s << true;
    }

    void domainLine()
    {
        QFETCH(std::optional<QString>, domain);
        QFETCH(QString, shown);
        QFETCH(bool, amber);
        answerSites({ScriptedResponse::json(PickerTest::sitesAnswer({{u"9"_s, u"Shop"_s, domain}}))});
        auto app = PickerTest::showSignedInApp();
        QTRY_VERIFY(PickerTest::card(app.get(), u"9"_s));
        tk::Card *card = PickerTest::card(app.get(), u"9"_s);
        QCOMPARE(PickerTest::labelText(card, u"zunoSiteDomain"_s), shown);
        auto *line = find<tk::Label>(card, u"zunoSiteDomain"_s);
        QCOMPARE(line->palette().color(QPalette::WindowText) == QColor::fromRgba(0xFFD97706), amber);
        auto *mount = find<tk::Button>(card, u"zunoMountButton"_s);
        QVERIFY(mount);
        QCOMPARE(mount->text(), u"Mount as disk"_s);
        QCOMPARE(mount->isEnabled(), !amber);
        QVERIFY(find(card, u"zunoSiteChevron"_s));
        QCOMPARE(find(card, u"zunoSiteTile"_s)->property("mounted").toBool(), false);
    }

    // A failed load shows the error view instead of the list; Retry brings the list back.
    void errorViewAndRetry()
    {
        const QByteArray list = PickerTest::sitesAnswer({{u"1"_s, u"Bakery"_s, u"bakery.example.test"_s}});
        answerSites({ScriptedResponse::json(list), ScriptedResponse::json(PickerTest::koAnswer(u"Server is down"_s)),
                     ScriptedResponse::json(list)});
        auto app = PickerTest::showSignedInApp();
        QTRY_COMPARE(view(app.get()), u"zunoPickerList"_s);

        // F5 on the list is its pull-to-refresh.
        find<tk::ScrollPage>(app.get(), u"zunoPickerList"_s)->refresh();
        QTRY_COMPARE(view(app.get()), u"zunoPickerError"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoMessageTitle"_s), u"Could not load your sites"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoMessageBody"_s), u"Server is down"_s);
        QVERIFY(PickerTest::cards(app.get()).isEmpty());
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());

        auto *retry = find<tk::Button>(app.get(), u"zunoMessageButton"_s);
        QCOMPARE(retry->text(), u"Retry"_s);
        PickerTest::click(retry);
        QTRY_COMPARE(view(app.get()), u"zunoPickerList"_s);
        QCOMPARE(PickerTest::cards(app.get()).size(), 1);
        QCOMPARE(PickerTest::requestsFor(_api, u"mypages"_s), 3);
    }

    // A transport failure ends in the error view too, never in a blank screen.
    void unreachableBackend()
    {
        answerSites({ScriptedResponse::drop()});
        auto app = PickerTest::showSignedInApp();
        QTRY_COMPARE(view(app.get()), u"zunoPickerError"_s);
        QVERIFY(!PickerTest::labelText(app.get(), u"zunoMessageBody"_s).isEmpty());
        QCOMPARE(find<tk::Button>(app.get(), u"zunoMessageButton"_s)->text(), u"Retry"_s);
    }

    void emptyViewAndRefresh()
    {
        answerSites({ScriptedResponse::json(PickerTest::sitesAnswer({})),
                     ScriptedResponse::json(PickerTest::sitesAnswer({{u"5"_s, u"New shop"_s, u"new.example.test"_s}}))});
        auto app = PickerTest::showSignedInApp();
        QTRY_COMPARE(view(app.get()), u"zunoPickerEmpty"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoMessageTitle"_s), u"No sites yet"_s);
        const QString body = PickerTest::labelText(app.get(), u"zunoMessageBody"_s);
        QVERIFY2(body.startsWith(u"Create a touchpoint on "_s) && !body.contains(u'@'), qPrintable(body));
        auto *refresh = find<tk::Button>(app.get(), u"zunoMessageButton"_s);
        QCOMPARE(refresh->text(), u"Refresh"_s);
        PickerTest::click(refresh);
        QTRY_COMPARE(view(app.get()), u"zunoPickerList"_s);
        QCOMPARE(PickerTest::labelText(PickerTest::cards(app.get()).value(0), u"zunoSiteTitle"_s), u"New shop"_s);
    }

    void header_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::newRow("e-mail") << std::optional(u"merchant@example.test"_s);
        QTest::newRow("empty e-mail") << std::optional(QString());
        QTest::newRow("no e-mail") << std::optional<QString>();
    }

    void header()
    {
        QFETCH(std::optional<QString>, email);
        PickerTest::startSignedIn(_preferences, _api, email);
        answerSites({ScriptedResponse::json(PickerTest::sitesAnswer({}))});
        auto app = PickerTest::showSignedInApp();
        // The list's answer is in before the test ends: a request still under way would reach the
        // server during the next test and be counted there.
        QTRY_COMPARE(view(app.get()), u"zunoPickerEmpty"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoPickerEmail"_s), email.value_or(QString()));
        auto *logout = find<tk::IconButton>(app.get(), u"zunoPickerLogout"_s);
        QVERIFY(logout && logout->isEnabled());
        QCOMPARE(logout->toolTip(), u"Logout"_s);
        QCOMPARE(logout->accessibleName(), u"Logout"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoPickerTitle"_s), u"Vantry Zuno"_s);
        QCOMPARE(PickerTest::labelText(app.get(), u"zunoPickerSubtitle"_s), u"Pick a site to open its Cloud Drive"_s);
        // No back control: the picker is left only by opening a site or signing out.
        QVERIFY(!find(app.get(), u"tkAppBarBack"_s));
    }

    // Leaving while the list is on its way: the late answer changes nothing and shows nothing.
    void leavingDuringTheLoad()
    {
        answerSites({ScriptedResponse::delayed(500, PickerTest::koAnswer(u"Late failure"_s))});
        auto app = PickerTest::showSignedInApp();
        QTRY_VERIFY(PickerTest::picker(app.get()));
        QTRY_COMPARE(PickerTest::requestsFor(_api, u"mypages"_s), 1);
        auto *other = new QWidget;
        other->setObjectName(u"otherScreen"_s);
        app->navigator()->pushAndRemoveUntil(other);
        PickerTest::settle();
        QTest::qWait(900);
        PickerTest::settle();
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"otherScreen"_s});
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
        QVERIFY(!app->findChild<ZunoDriveConnectPage *>());
    }

    // A redraw shows the new cards in the same step, not later from the event loop (where a
    // layout would show them): a snack bar shown in that step, or a look right after it, finds the
    // list whole, never without the card whose old form was just hidden.
    void redrawShowsTheCardsAtOnce()
    {
        if (!QFile::exists(u"/dev/fuse"_s) || QStandardPaths::findExecutable(u"rclone"_s).isEmpty()
            || QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty())
            QSKIP("needs rclone and FUSE, so that the mount flow redraws the card at once");
        answerSites({ScriptedResponse::json(PickerTest::sitesAnswer({{u"1"_s, u"Bakery"_s, u"bakery.example.test"_s}}))});
        _api.setHandler([](const RecordedRequest &r) {
            if (PickerTest::methodOf(r) == u"mypages")
                return ScriptedResponse::json(PickerTest::sitesAnswer({{u"1"_s, u"Bakery"_s, u"bakery.example.test"_s}}));
            return ScriptedResponse::delayed(300, PickerTest::koAnswer(u"Access denied"_s));
        });
        auto app = PickerTest::showSignedInApp();
        QTRY_VERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
        // No event is handled between the tap and the look.
        QTest::mouseClick(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s), Qt::LeftButton);
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountProgress"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()), QStringList{u"red:Access denied"_s});
        QVERIFY(find(PickerTest::card(app.get(), u"1"_s), u"zunoMountButton"_s));
    }
};

QTEST_MAIN(TestDriveConnectPage)
#include "tst_drive_connect_page.moc"

// Pictures of the Connect tab (token hidden and shown) and of the storage plans screen, in both
// themes and in three languages, for people to look at (nothing here compares pixels).

#include "connect_test_support.h"

#include "screens/zuno/zuno_connect_tab.h"
#include "screens/zuno/zuno_subscription_page.h"
#include "services/iap_service.h"

#include <toolkit/button.h>
#include <toolkit/scroll_page.h>

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ConnectTest;

// Each row of screens sets the theme and language, seeds a connection and a fresh app, then saves
// one picture per state: the window, the full column with the token hidden and then shown, after a
// copy, with a custom domain, the plans screen (empty, error, busy) and the narrow window.
class TestConnectScreenshots : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    // Folder that receives every PNG, taken from ZUNO_CONNECT_SHOTS or /tmp/connect-shots by
    // default; a picture is named after its state plus the row's suffix.
    QString _out;

    void shoot(QWidget *w, const QString &name)
    {
        // Settled before the grab; a picture that cannot be saved fails the test through QVERIFY
        // instead of being skipped silently.
        settle();
        QVERIFY(w->grab().save(_out + u'/' + name + u".png"_s));
    }

    // The whole scrolling column, not only the part in the window.
    void shootColumn(const QWidget *root, const QString &scrollName, const QString &name)
    {
        auto *scroll = find<tk::ScrollPage>(root, scrollName);
        QVERIFY(scroll);
        QWidget *content = scroll->content();
        const int width = content->width();
        QLayout *layout = content->layout();
        // The height the layout needs at the current width, or its size hint when it has no
        // height-for-width; qMax with the current height keeps the content from shrinking, so a
        // 1200 px column in a 600 px tall viewport is resized to 1200 before the grab.
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        const QSize full(width, qMax(height, content->height()));
        content->resize(full);
        settle();
        QVERIFY(content->grab().save(_out + u'/' + name + u".png"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        setUpApplication();
        // Created up front so every row can write into it; a folder that cannot be made fails the
        // whole case here.
        _out = qEnvironmentVariable("ZUNO_CONNECT_SHOTS", u"/tmp/connect-shots"_s);
        QVERIFY(QDir().mkpath(_out));
    }

    void screens_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("light-en") << QByteArray("light") << u"en"_s;
        QTest::newRow("dark-en") << QByteArray("dark") << u"en"_s;
        QTest::newRow("light-de") << QByteArray("light") << u"de"_s;
        QTest::newRow("dark-ja") << QByteArray("dark") << u"ja"_s;
    }

    void screens()
    {
        QFETCH(QByteArray, theme);
        QFETCH(QString, language);
        qputenv("ZUNO_SYSTEM_THEME", theme);
        tk::ThemeController::instance().refresh();
        // Appended to every picture name, for example "-dark-ja" for the last row, so rows never
        // overwrite each other's files.
        const QString suffix = u'-' + QString::fromLatin1(theme) + u'-' + language;

        seedConnection({u"https://drive.vantry.app/"_s, u"boutique-lumiere.vantry.store"_s,
                        u"Zt8qkR2mN5vL0pX7wY3cB9dF4gH6jK1sQe5Tu7Wi"_s, u"42"_s, u"Boutique Lumière"_s});
        auto app = showApp();
        auto *tab = new ZunoConnectTab;
        host(*app, tab, language);
        shoot(app.get(), u"connect"_s + suffix);
        shootColumn(tab, u"zunoConnectScroll"_s, u"connect-full"_s + suffix);
        // The eye reveals the token, so the next column picture shows it in clear text.
        QTest::mouseClick(find<tk::IconButton>(tab, u"zunoTokenEye"_s), Qt::LeftButton);
        shootColumn(tab, u"zunoConnectScroll"_s, u"connect-full-shown"_s + suffix);
        QTest::mouseClick(find<tk::IconButton>(tab, u"zunoTokenCopy"_s), Qt::LeftButton);
        shoot(app.get(), u"connect-copied"_s + suffix);

        // A custom domain and no token.
        seedConnection({{}, u"www.boutique-lumiere.com"_s, {}, u"43"_s, {}});
        // Hosted into the same app as the first tab, so the picture compares the same window with
        // a custom domain and an empty token.
        host(*app, new ZunoConnectTab, language);
        shootColumn(app.get(), u"zunoConnectScroll"_s, u"connect-custom"_s + suffix);

        app->messenger()->clear();
        auto *plans = new ZunoSubscriptionPage(u"startup"_s);
        plans->setProperty(S::scopeProperty, language);
        app->navigator()->push(plans);
        settle();
        QTRY_VERIFY(findAny(plans, u"zunoNoProducts"_s)->isVisible());
        shoot(app.get(), u"plans"_s + suffix);
        shootColumn(plans, u"zunoSubscriptionScroll"_s, u"plans-full"_s + suffix);
        // The error picture is taken only when the store has an error handler; clearing it below
        // makes the next buy click wait with no answer.
        if (IAPService::instance().onError) {
            QTest::mouseClick(find<QAbstractButton>(plans, u"zunoBuyPlan"_s), Qt::LeftButton);
            shoot(app.get(), u"plans-error"_s + suffix);
        }
        // Busy: a store that has not answered yet.
        app->messenger()->clear();
        IAPService::instance().onError = nullptr;
        QTest::mouseClick(find<QAbstractButton>(plans, u"zunoBuyPlan"_s), Qt::LeftButton);
        shoot(app.get(), u"plans-busy"_s + suffix);
        app->navigator()->pop();
        settle();

        // The narrow layout, where the route fills the window.
        app->resize(420, 820);
        settle();
        // Shot after the plans page is popped, so the narrow picture shows the Connect tab again.
        shoot(app.get(), u"connect-narrow"_s + suffix);
    }
};

QTEST_MAIN(TestConnectScreenshots)
#include "tst_connect_screenshots.moc"

/*
 * Checks that the URL launcher plugin's launch method opens http, https and mailto addresses in
 * any letter case, refuses other schemes with unsupported_scheme and refuses malformed input with
 * invalid_url. QDesktopServices handlers send every scheme the table uses to UrlCatcher, so an
 * accepted URL is recorded rather than reaching a real program, and a refused one leaves the list
 * empty. init clears the list before each row. A last test checks that canLaunch is unknown to the
 * plugin.
 */
#include "channel_call.h"

#include <url_launcher/url_launcher_plugin.h>

#include <engine/plugin_registrar.h>

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString channel = u"vantry/url_launcher"_s;
}

// Stands in for the desktop: every scheme the test uses lands here instead of in a real program.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to the handler since init last cleared the list, in order of arrival.
    QList<QUrl> opened;

public Q_SLOTS:
    // The slot's name must match the "open" passed to setUrlHandler, because QDesktopServices
    // invokes the handler by name with the URL.
    void open(const QUrl &url) { opened.append(url); }
};

class TestUrlLauncher : public QObject
{
    Q_OBJECT

private:
    UrlCatcher _catcher;
    std::unique_ptr<engine::PluginRegistrar> _registrar;

private Q_SLOTS:
    void initTestCase()
    {
        // Refused schemes get a handler too, so a refusal that slipped through shows in opened and
        // starts no program.
        for (const char *scheme : {"http", "https", "mailto", "file", "vantry", "javascript", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &_catcher, "open");
        _registrar = std::make_unique<engine::PluginRegistrar>(QString::fromUtf8(URL_LAUNCHER_PLUGIN_NAME));
        UrlLauncherPluginRegister(_registrar->ref());
    }

    // Runs before each data row, so a row sees only its own opens.
    void init() { _catcher.opened.clear(); }

    void launchOpensOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("refusal"); // empty: opened
        QTest::newRow("https") << u"https://example.com/a?b=c"_s << QString();
        QTest::newRow("http with port") << u"http://127.0.0.1:8080/"_s << QString();
        QTest::newRow("mailto") << u"mailto:info@example.com"_s << QString();
        // The scheme must be accepted whatever its letter case.
        QTest::newRow("scheme in capitals") << u"HTTPS://example.com"_s << QString();
        QTest::newRow("file") << u"file:///etc/passwd"_s << u"unsupported_scheme"_s;
        QTest::newRow("custom scheme") << u"vantry://open?x=1"_s << u"unsupported_scheme"_s;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << u"unsupported_scheme"_s;
        QTest::newRow("ftp") << u"ftp://example.com/f"_s << u"unsupported_scheme"_s;
        // With no scheme at all the answer is invalid_url, not unsupported_scheme.
        QTest::newRow("no scheme") << u"example.com"_s << u"invalid_url"_s;
        QTest::newRow("https without host") << u"https://"_s << u"invalid_url"_s;
        QTest::newRow("blank in host") << u"https://exa mple.com"_s << u"invalid_url"_s;
        // A null QString stands for an empty url argument.
        QTest::newRow("empty") << QString() << u"invalid_url"_s;
    }

    void launchOpensOnlyWebAndMailAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, refusal);
        const ChannelCall call = ChannelCall::run(channel, u"launch"_s, {{u"url"_s, url}});
        if (refusal.isEmpty()) {
            QVERIFY2(!call.failed(), qPrintable(call.errorMessage));
            QCOMPARE(call.result, QVariant(true));
            // Exactly one open, of the same URL: the plugin must neither change it nor open it
            // twice.
            QCOMPARE(_catcher.opened, QList<QUrl>{QUrl(url)});
        } else {
            // The refusal code must match exactly, and nothing may have been opened.
            QCOMPARE(call.errorCode, refusal);
            QVERIFY(_catcher.opened.isEmpty());
        }
    }

    void otherMethodsAreMissing()
    {
        const ChannelCall call = ChannelCall::run(channel, u"canLaunch"_s,
                                                  {{u"url"_s, u"https://example.com"_s}});
        // canLaunch must come back as missingPlugin, not as an error or a result.
        QVERIFY(call.missingPlugin);
        QVERIFY(_catcher.opened.isEmpty());
    }
};

QTEST_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"

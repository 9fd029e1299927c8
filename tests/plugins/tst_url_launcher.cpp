#include "channel_call.h"

#include <url_launcher/url_launcher_plugin.h>

#include <engine/plugin_registrar.h>

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {
const QString channel = QStringLiteral("vantry/url_launcher");
}

// Stands in for the desktop: every scheme the test uses lands here instead of in a real program.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestUrlLauncher : public QObject
{
    Q_OBJECT

private:
    UrlCatcher _catcher;
    std::unique_ptr<engine::PluginRegistrar> _registrar;

private slots:
    void initTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "vantry", "javascript", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &_catcher, "open");
        _registrar = std::make_unique<engine::PluginRegistrar>(QStringLiteral(URL_LAUNCHER_PLUGIN_NAME));
        UrlLauncherPluginRegister(_registrar->ref());
    }

    void init() { _catcher.opened.clear(); }

    void launchOpensOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("refusal"); // empty: opened
        QTest::newRow("https") << QStringLiteral("https://example.com/a?b=c") << QString();
        QTest::newRow("http with port") << QStringLiteral("http://127.0.0.1:8080/") << QString();
        QTest::newRow("mailto") << QStringLiteral("mailto:info@example.com") << QString();
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTPS://example.com") << QString();
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QStringLiteral("unsupported_scheme");
        QTest::newRow("custom scheme") << QStringLiteral("vantry://open?x=1") << QStringLiteral("unsupported_scheme");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QStringLiteral("unsupported_scheme");
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/f") << QStringLiteral("unsupported_scheme");
        QTest::newRow("no scheme") << QStringLiteral("example.com") << QStringLiteral("invalid_url");
        QTest::newRow("https without host") << QStringLiteral("https://") << QStringLiteral("invalid_url");
        QTest::newRow("blank in host") << QStringLiteral("https://exa mple.com") << QStringLiteral("invalid_url");
        QTest::newRow("empty") << QString() << QStringLiteral("invalid_url");
    }

    void launchOpensOnlyWebAndMailAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, refusal);
        const ChannelCall call = ChannelCall::run(channel, QStringLiteral("launch"), {{QStringLiteral("url"), url}});
        if (refusal.isEmpty()) {
            QVERIFY2(!call.failed(), qPrintable(call.errorMessage));
            QCOMPARE(call.result, QVariant(true));
            QCOMPARE(_catcher.opened, QList<QUrl>{QUrl(url)});
        } else {
            QCOMPARE(call.errorCode, refusal);
            QVERIFY(_catcher.opened.isEmpty());
        }
    }

    void otherMethodsAreMissing()
    {
        const ChannelCall call = ChannelCall::run(channel, QStringLiteral("canLaunch"),
                                                  {{QStringLiteral("url"), QStringLiteral("https://example.com")}});
        QVERIFY(call.missingPlugin);
        QVERIFY(_catcher.opened.isEmpty());
    }
};

QTEST_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"

#include "channel_call.h"
#include "engine_fixture.h"

#include "common/channels.h"
#include <registrant/plugin_registrant.h>

#include <engine/plugin_registrar.h>

#include <QApplication>
#include <QTest>

#include <memory>

class TestPluginRegistrant : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EngineFixture> _fixture;

private slots:
    void initTestCase()
    {
        _fixture = std::make_unique<EngineFixture>(QStringLiteral(ZUNO_TEST_APP), QByteArrayList{"--no-content"});
        QVERIFY(_fixture->engine());
        RegisterAllPlugins(_fixture->engine());
    }

    void tenPluginsInTheirOrder()
    {
        const QStringList expected{
            QStringLiteral("DeepLinksPlugin"),   QStringLiteral("FileSelectorPlugin"),
            QStringLiteral("FirebaseAuthPlugin"), QStringLiteral("FirebaseCorePlugin"),
            QStringLiteral("WebviewPlugin"),     QStringLiteral("SecureStoragePlugin"),
            QStringLiteral("GeolocationPlugin"), QStringLiteral("PermissionsPlugin"),
            QStringLiteral("SharePlugin"),       QStringLiteral("UrlLauncherPlugin")};
        QCOMPARE(engine::PluginRegistrar::registeredNames(), expected);
        for (const char *name : plugins::channels::all)
            QVERIFY2(engine::MethodChannel(QString::fromLatin1(name)).hasHandler(), name);
    }

    void unavailablePluginsSaySo_data()
    {
        QTest::addColumn<QString>("channel");
        for (const char *name : {plugins::channels::deepLinks, plugins::channels::fileSelector,
                                 plugins::channels::firebaseAuth, plugins::channels::firebaseCore,
                                 plugins::channels::webview, plugins::channels::geolocation,
                                 plugins::channels::permissions, plugins::channels::share})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void unavailablePluginsSaySo()
    {
        QFETCH(QString, channel);
        const ChannelCall call = ChannelCall::run(channel, QStringLiteral("anything"),
                                                  {{QStringLiteral("a"), 1}});
        QCOMPARE(call.errorCode, QStringLiteral("unavailable"));
        QCOMPARE(call.errorMessage, QStringLiteral("not available on this platform"));
    }

    void pluginsEndWithTheEngine()
    {
        _fixture.reset();
        QVERIFY(engine::PluginRegistrar::registeredNames().isEmpty());
        for (const char *name : plugins::channels::all)
            QVERIFY2(!engine::MethodChannel(QString::fromLatin1(name)).hasHandler(), name);
    }

    void noEngineRegistersNothing()
    {
        RegisterAllPlugins(nullptr);
        QVERIFY(engine::PluginRegistrar::registeredNames().isEmpty());
    }
};

QTEST_MAIN(TestPluginRegistrant)
#include "tst_plugin_registrant.moc"

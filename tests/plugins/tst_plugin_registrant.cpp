/*
 * Checks RegisterAllPlugins against one engine that all slots share. It is created with
 * --no-content in initTestCase, registered once there, and torn down in pluginsEndWithTheEngine.
 * The slots depend on Qt Test running them in declaration order: the first two need the engine
 * alive, and the last two need it gone.
 */
#include "channel_call.h"
#include "engine_fixture.h"

#include "common/channels.h"
#include <registrant/plugin_registrant.h>

#include <engine/plugin_registrar.h>

#include <QApplication>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestPluginRegistrant : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EngineFixture> _fixture;

private Q_SLOTS:
    void initTestCase()
    {
        _fixture = std::make_unique<EngineFixture>(QString::fromUtf8(ZUNO_TEST_APP), QByteArrayList{"--no-content"});
        QVERIFY(_fixture->engine());
        // Registration runs once here, so the slots below see what a single call leaves.
        RegisterAllPlugins(_fixture->engine());
    }

    void tenPluginsInTheirOrder()
    {
        const QStringList expected{
            u"DeepLinksPlugin"_s,   u"FileSelectorPlugin"_s,
            u"FirebaseAuthPlugin"_s, u"FirebaseCorePlugin"_s,
            u"WebviewPlugin"_s,     u"SecureStoragePlugin"_s,
            u"GeolocationPlugin"_s, u"PermissionsPlugin"_s,
            u"SharePlugin"_s,       u"UrlLauncherPlugin"_s};
        QCOMPARE(engine::PluginRegistrar::registeredNames(), expected);
        // Every channel named in plugins::channels::all must have a handler after registration.
        for (const char *name : plugins::channels::all)
            QVERIFY2(engine::MessageChannel(QString::fromLatin1(name)).hasHandler(), name);
    }

    void unavailablePluginsSaySo_data()
    {
        QTest::addColumn<QString>("channel");
        // Eight of the channels, every one except secure storage and URL launcher, are expected to
        // refuse calls on this platform.
        for (const char *name : {plugins::channels::deepLinks, plugins::channels::fileSelector,
                                 plugins::channels::firebaseAuth, plugins::channels::firebaseCore,
                                 plugins::channels::webview, plugins::channels::geolocation,
                                 plugins::channels::permissions, plugins::channels::share})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void unavailablePluginsSaySo()
    {
        QFETCH(QString, channel);
        // The method and arguments are arbitrary; an unavailable plug-in must answer with the same
        // error whatever it is asked.
        const ChannelCall call = ChannelCall::run(channel, u"anything"_s,
                                                  {{u"a"_s, 1}});
        QCOMPARE(call.errorCode, u"unavailable"_s);
        QCOMPARE(call.errorMessage, u"not available on this platform"_s);
    }

    void pluginsEndWithTheEngine()
    {
        // Resetting destroys the fixture and its engine, and that alone must remove every
        // registrar and handler.
        _fixture.reset();
        QVERIFY(engine::PluginRegistrar::registeredNames().isEmpty());
        for (const char *name : plugins::channels::all)
            QVERIFY2(!engine::MessageChannel(QString::fromLatin1(name)).hasHandler(), name);
    }

    void noEngineRegistersNothing()
    {
        // A null engine must register nothing and leave the list empty.
        RegisterAllPlugins(nullptr);
        QVERIFY(engine::PluginRegistrar::registeredNames().isEmpty());
    }
};

QTEST_MAIN(TestPluginRegistrant)
#include "tst_plugin_registrant.moc"

/*
 * Checks the secure storage plugin, called through its channel, in a session whose bus has no
 * Secret Service. Each method must fail with an error code and a message that names the action and
 * the key, and no file under the redirected home may hold the secret afterwards. initTestCase
 * points HOME and the XDG folders at a temporary directory before the bus starts and the plugin
 * registers, so any file the plugin writes lands where the last test searches. Qt Test runs the
 * slots in declaration order, so the file scan comes after every call.
 */
#include "channel_call.h"
#include "secret_service_fixture.h"

#include <secure_storage/secure_storage_plugin.h>

#include <engine/plugin_registrar.h>

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString channel = u"vantry/secure_storage"_s;
// Sent as the value on every call; the checks look for it in each error message and in every file.
const QString secret = u"never-in-a-file-4711"_s;
} // namespace

// A session without a Secret Service: every call fails clearly and nothing lands in a plain file.
class TestSecureStorageWithoutService : public QObject
{
    Q_OBJECT

private:
    SecretServiceFixture _bus;
    QTemporaryDir _home;
    std::unique_ptr<engine::PluginRegistrar> _registrar;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // Set before the bus and the plugin start, so anything started after this reads these
        // folders.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QFile::encodeName(_home.path()));
        QString error;
        // startBus fills error when it fails, and that text becomes the failure message.
        QVERIFY2(_bus.startBus(&error), qPrintable(error));
        _registrar = std::make_unique<engine::PluginRegistrar>(QString::fromUtf8(SECURE_STORAGE_PLUGIN_NAME));
        SecureStoragePluginRegister(_registrar->ref());
    }

    void cleanupTestCase()
    {
        // Teardown reverses the setup: the plugin's registrar is released before the bus stops.
        _registrar.reset();
        _bus.stop();
    }

    void everyCallFailsClearly_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("action");
        QTest::newRow("write") << u"write"_s << u"could not write"_s;
        // read and containsKey must report an error, not a null result or false, which a caller
        // would take as no stored value.
        QTest::newRow("read is no absent value") << u"read"_s << u"could not read"_s;
        QTest::newRow("delete") << u"delete"_s << u"could not delete"_s;
        QTest::newRow("containsKey is no absent value") << u"containsKey"_s << u"could not read"_s;
    }

    void everyCallFailsClearly()
    {
        QFETCH(QString, method);
        QFETCH(QString, action);
        // All four methods get the same arguments, so even a method that ignores value is checked
        // for echoing it.
        const ChannelCall call = ChannelCall::run(
            channel, method, {{u"key"_s, u"login_key"_s}, {u"value"_s, secret}});
        QVERIFY(call.errorCode);
        QVERIFY(!call.errorCode->isEmpty());
        QVERIFY2(call.errorMessage.contains(action), qPrintable(call.errorMessage));
        QVERIFY(call.errorMessage.contains(u"login_key"_s));
        QVERIFY(!call.errorMessage.contains(secret));
    }

    void nothingFallsBackToAPlainFile()
    {
        // Hidden is needed because dot-folders are skipped by default, and Subdirectories walks
        // the whole home.
        QDirIterator files(_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecureStorageWithoutService)
#include "tst_secure_storage_without_service.moc"

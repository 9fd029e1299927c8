#include "channel_call.h"
#include "secret_service_fixture.h"

#include <secure_storage/secure_storage_plugin.h>

#include <engine/plugin_registrar.h>

#include <QCoroSignal>
#include <QTest>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString channel = QStringLiteral("vantry/secure_storage");

ChannelCall write(const QString &key, const QString &value)
{
    return ChannelCall::run(channel, QStringLiteral("write"),
                            {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

ChannelCall read(const QString &key)
{
    return ChannelCall::run(channel, QStringLiteral("read"), {{QStringLiteral("key"), key}});
}

ChannelCall remove(const QString &key)
{
    return ChannelCall::run(channel, QStringLiteral("delete"), {{QStringLiteral("key"), key}});
}

// Reads straight from the keychain, as another build of the app would.
QCoro::Task<QString> readDirectly(QString service, QString key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return job.error() == QKeychain::NoError ? job.textData() : QStringLiteral("<error>");
}

} // namespace

class TestSecureStorage : public QObject
{
    Q_OBJECT

private:
    SecretServiceFixture _service;
    std::unique_ptr<engine::PluginRegistrar> _registrar;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(_service.startBus(&error), qPrintable(error));
        QVERIFY2(_service.startKeyring(&error), qPrintable(error));
        _registrar = std::make_unique<engine::PluginRegistrar>(QStringLiteral(SECURE_STORAGE_PLUGIN_NAME));
        SecureStoragePluginRegister(_registrar->ref());
    }

    void cleanupTestCase()
    {
        _registrar.reset();
        _service.stop();
    }

    void valueComesBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("abc123");
        QTest::newRow("unicode") << QStringLiteral("€ ü 漢字 🙂");
        QTest::newRow("quotes and line breaks") << QStringLiteral("a\"b'c\nd\\e");
        QTest::newRow("empty") << QString();
        QTest::newRow("long") << QString(4096, u'x');
    }

    void valueComesBackAsWritten()
    {
        QFETCH(QString, value);
        const QString key = QStringLiteral("key_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');

        const ChannelCall written = write(key, value);
        QVERIFY2(!written.failed(), qPrintable(written.errorMessage));
        const ChannelCall result = read(key);
        QVERIFY2(!result.failed(), qPrintable(result.errorMessage));
        QCOMPARE(result.result.metaType().id(), int(QMetaType::QString));
        QCOMPARE(result.result.toString(), value);
    }

    void writeReplacesAndKeysStayApart()
    {
        QVERIFY(!write(QStringLiteral("login_key"), QStringLiteral("first")).failed());
        QVERIFY(!write(QStringLiteral("access_token"), QStringLiteral("other")).failed());
        QVERIFY(!write(QStringLiteral("login_key"), QStringLiteral("second")).failed());
        QCOMPARE(read(QStringLiteral("login_key")).result, QVariant(QStringLiteral("second")));
        QCOMPARE(read(QStringLiteral("access_token")).result, QVariant(QStringLiteral("other")));
    }

    void storedUnderTheOneServiceName()
    {
        QVERIFY(!write(QStringLiteral("webdav_pass"), QStringLiteral("s3cr€t")).failed());
        QCOMPARE(QCoro::waitFor(readDirectly(QStringLiteral("Vantry Zuno"), QStringLiteral("webdav_pass"))),
                 QStringLiteral("s3cr€t"));
    }

    void deletedOrNeverWrittenIsAbsent()
    {
        QVERIFY(!write(QStringLiteral("zuno_drive_token_7"), QStringLiteral("token")).failed());
        const ChannelCall removed = remove(QStringLiteral("zuno_drive_token_7"));
        QVERIFY2(!removed.failed(), qPrintable(removed.errorMessage));

        for (const QString &key : {QStringLiteral("zuno_drive_token_7"), QStringLiteral("never_written")}) {
            const ChannelCall result = read(key);
            QVERIFY2(!result.failed(), qPrintable(result.errorMessage));
            QVERIFY(!result.result.isValid());
            // Deleting what is not there is not an error.
            const ChannelCall again = remove(key);
            QVERIFY2(!again.failed(), qPrintable(again.errorMessage));
        }
    }

    void badCallsAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<bool>("missingPlugin");
        QTest::newRow("write without key") << QStringLiteral("write")
                                           << QVariantMap{{QStringLiteral("value"), QStringLiteral("v")}} << false;
        QTest::newRow("write with empty key")
            << QStringLiteral("write")
            << QVariantMap{{QStringLiteral("key"), QString()}, {QStringLiteral("value"), QStringLiteral("v")}}
            << false;
        QTest::newRow("write without value") << QStringLiteral("write")
                                             << QVariantMap{{QStringLiteral("key"), QStringLiteral("k")}} << false;
        QTest::newRow("read with a number as key") << QStringLiteral("read")
                                                   << QVariantMap{{QStringLiteral("key"), 5}} << false;
        QTest::newRow("unknown method") << QStringLiteral("readAll") << QVariantMap{} << true;
    }

    void badCallsAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, args);
        QFETCH(bool, missingPlugin);
        const ChannelCall call = ChannelCall::run(channel, method, args);
        QCOMPARE(call.missingPlugin, missingPlugin);
        if (!missingPlugin)
            QCOMPARE(call.errorCode, QStringLiteral("bad_args"));
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"

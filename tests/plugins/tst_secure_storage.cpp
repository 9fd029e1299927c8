/*
 * Drives the secure storage plug-in through its message channel against a real Secret Service on a
 * private bus. initTestCase starts the bus and keyring and registers the plug-in on its own
 * PluginRegistrar, with no engine. cleanupTestCase drops that registrar before stopping the
 * daemons. The helpers wrap the channel's four methods, while writeDirectly and readDirectly use
 * QKeychain itself to see stored entries as another program would. Keys differ per test and data
 * row, so entries left by one test don't affect another.
 */
#include "channel_call.h"
#include "secret_service_fixture.h"

#include <secure_storage/secure_storage_plugin.h>

#include <engine/plugin_registrar.h>

#include <QCoroSignal>
#include <QTest>
#include <qt6keychain/keychain.h>

#include <QScopeGuard>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString channel = u"vantry/secure_storage"_s;

ChannelCall write(const QString &key, const QString &value)
{
    return ChannelCall::run(channel, u"write"_s,
                            {{u"key"_s, key}, {u"value"_s, value}});
}

ChannelCall read(const QString &key)
{
    return ChannelCall::run(channel, u"read"_s, {{u"key"_s, key}});
}

ChannelCall remove(const QString &key)
{
    return ChannelCall::run(channel, u"delete"_s, {{u"key"_s, key}});
}

ChannelCall contains(const QString &key)
{
    return ChannelCall::run(channel, u"containsKey"_s, {{u"key"_s, key}});
}

// Writes straight into the keychain, as another program would.
QCoro::Task<bool> writeDirectly(QString service, QString key, QString value)
{
    QKeychain::WritePasswordJob job(service);
    // The job lives on the coroutine frame, so auto-delete is off to keep it from being deleted
    // once finished is emitted.
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // True only when the job finished with no error.
    co_return job.error() == QKeychain::NoError;
}

// Reads straight from the keychain, as another build of the app would.
QCoro::Task<QString> readDirectly(QString service, QString key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // A failed read gives "<error>", which a test compares against the value it wrote.
    co_return job.error() == QKeychain::NoError ? job.textData() : u"<error>"_s;
}

} // namespace

class TestSecureStorage : public QObject
{
    Q_OBJECT

private:
    // Declared before the registrar, so the daemons are stopped only after the registrar is gone,
    // also on destruction.
    SecretServiceFixture _service;
    std::unique_ptr<engine::PluginRegistrar> _registrar;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // The keyring is started second because it needs the bus address that startBus sets.
        QVERIFY2(_service.startBus(&error), qPrintable(error));
        QVERIFY2(_service.startKeyring(&error), qPrintable(error));
        _registrar = std::make_unique<engine::PluginRegistrar>(QString::fromUtf8(SECURE_STORAGE_PLUGIN_NAME));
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
        QTest::newRow("plain") << u"abc123"_s;
        QTest::newRow("unicode") << u"€ ü 漢字 🙂"_s;
        QTest::newRow("quotes and line breaks") << u"a\"b'c\nd\\e"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("long") << QString(4096, u'x');
    }

    void valueComesBackAsWritten()
    {
        QFETCH(QString, value);
        // The key comes from the row tag, e.g. "quotes and line breaks" gives
        // "key_quotes_and_line_breaks".
        const QString key = u"key_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');

        const ChannelCall written = write(key, value);
        QVERIFY2(!written.failed(), qPrintable(written.errorMessage));
        const ChannelCall result = read(key);
        QVERIFY2(!result.failed(), qPrintable(result.errorMessage));
        // Even the empty row must come back as a string, not as an invalid or empty variant.
        QCOMPARE(result.result.metaType().id(), int(QMetaType::QString));
        QCOMPARE(result.result.toString(), value);
    }

    void writeReplacesAndKeysStayApart()
    {
        QVERIFY(!write(u"login_key"_s, u"first"_s).failed());
        QVERIFY(!write(u"access_token"_s, u"other"_s).failed());
        // Writing an existing key replaces its value and leaves other keys as they were.
        QVERIFY(!write(u"login_key"_s, u"second"_s).failed());
        QCOMPARE(read(u"login_key"_s).result, QVariant(u"second"_s));
        QCOMPARE(read(u"access_token"_s).result, QVariant(u"other"_s));
    }

    void storedUnderTheOneServiceName()
    {
        QVERIFY(!write(u"webdav_pass"_s, u"s3cr€t"_s).failed());
        // Reading outside the channel checks that the plug-in stores entries under this fixed
        // service name and key.
        QCOMPARE(QCoro::waitFor(readDirectly(u"Vantry Zuno"_s, u"webdav_pass"_s)),
                 u"s3cr€t"_s);
    }

    void deletedOrNeverWrittenIsAbsent()
    {
        QVERIFY(!write(u"zuno_drive_token_7"_s, u"token"_s).failed());
        const ChannelCall removed = remove(u"zuno_drive_token_7"_s);
        QVERIFY2(!removed.failed(), qPrintable(removed.errorMessage));

        for (const QString &key : {u"zuno_drive_token_7"_s, u"never_written"_s}) {
            const ChannelCall result = read(key);
            QVERIFY2(!result.failed(), qPrintable(result.errorMessage));
            // Absent keys read as an invalid QVariant rather than a failure, whether deleted or
            // never written.
            QVERIFY(!result.result.isValid());
            // Deleting what is not there is not an error.
            const ChannelCall again = remove(key);
            QVERIFY2(!again.failed(), qPrintable(again.errorMessage));
        }
    }

    // Asked of the Secret Service itself, or through the keychain's read where it may use KWallet.
    void containsKeyTellsWhatIsStored_data()
    {
        QTest::addColumn<QByteArray>("desktop");
        QTest::newRow("Secret Service asked") << QByteArray("GNOME");
        QTest::newRow("keychain read (KDE)") << QByteArray("KDE");
    }

    void containsKeyTellsWhatIsStored()
    {
        QFETCH(QByteArray, desktop);
        const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        // The guard restores the variable even when a check returns from the test early.
        const auto restore = qScopeGuard([&before] { qputenv("XDG_CURRENT_DESKTOP", before); });
        const QString tag = QString::fromLatin1(desktop);

        QVERIFY(!write(u"stored_"_s + tag, u"v"_s).failed());
        // An empty value still counts as stored.
        QVERIFY(!write(u"empty_"_s + tag, QString()).failed());
        QVERIFY(!write(u"removed_"_s + tag, u"v"_s).failed());
        QVERIFY(!remove(u"removed_"_s + tag).failed());
        // Same key under another service, so containsKey must only look at the plug-in's own
        // service.
        QVERIFY(QCoro::waitFor(writeDirectly(u"Another App"_s, u"elsewhere_"_s + tag, u"v"_s)));

        // Each key gets the row's tag appended, so the two rows use different entries.
        const std::pair<QString, bool> expected[] = {
            {u"stored_"_s, true}, {u"empty_"_s, true}, {u"removed_"_s, false},
            {u"never_written_"_s, false}, {u"elsewhere_"_s, false}};
        for (const auto &[key, present] : expected) {
            const ChannelCall call = contains(key + tag);
            QVERIFY2(!call.failed(), qPrintable(call.errorMessage));
            QCOMPARE(call.result.metaType().id(), int(QMetaType::Bool));
            QVERIFY2(call.result.toBool() == present, qPrintable(key));
        }
    }

    // Each bad-argument row must fail with "bad_args"; the unknown method instead reports the
    // plug-in as missing, as it has no handler for it.
    void badCallsAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<bool>("missingPlugin");
        QTest::newRow("write without key") << u"write"_s
                                           << QVariantMap{{u"value"_s, u"v"_s}} << false;
        QTest::newRow("write with empty key")
            << u"write"_s
            << QVariantMap{{u"key"_s, QString()}, {u"value"_s, u"v"_s}}
            << false;
        QTest::newRow("write without value") << u"write"_s
                                             << QVariantMap{{u"key"_s, u"k"_s}} << false;
        QTest::newRow("read with a number as key") << u"read"_s
                                                   << QVariantMap{{u"key"_s, 5}} << false;
        QTest::newRow("containsKey with empty key") << u"containsKey"_s
                                                    << QVariantMap{{u"key"_s, QString()}} << false;
        QTest::newRow("unknown method") << u"readAll"_s << QVariantMap{} << true;
    }

    void badCallsAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, args);
        QFETCH(bool, missingPlugin);
        const ChannelCall call = ChannelCall::run(channel, method, args);
        QCOMPARE(call.missingPlugin, missingPlugin);
        // Only refusals of a known method carry an error code to compare.
        if (!missingPlugin)
            QCOMPARE(call.errorCode, u"bad_args"_s);
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"

/*
 * Runs the same checks on engine::MethodChannel and setMethodCallHandler. Every call still goes
 * out through ChannelCall, which invokes an engine::MessageChannel of the same name, so each test
 * passes only if a handler set through a method channel answers calls made on a message channel.
 * The rows cover typed results answered at once or after a suspension, a PlatformException kept
 * whole, and a name with no handler, whether never set or cleared.
 */
#include "channel_call.h"

#include <QCoroTimer>
#include <QTest>

namespace {

const QString channelName = QStringLiteral("test/channel");

QCoro::Task<QVariant> answerWith(QVariant value, bool suspend)
{
    if (suspend)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return value;
}

QCoro::Task<QVariant> refuse(QString, QVariantMap)
{
    // Thrown inside the coroutine, so it travels in the returned task and surfaces when
    // ChannelCall awaits it, where it is caught as a PlatformException.
    throw engine::PlatformException(QStringLiteral("denied"), QStringLiteral("not today"),
                                    QStringLiteral("details"));
    co_return QVariant();
}

} // namespace

class TestMethodChannel : public QObject
{
    Q_OBJECT

private slots:
    // Clears the name's handler after each test, because the handler lambdas refer to that test's
    // locals by reference.
    void cleanup() { engine::MethodChannel(channelName).setMethodCallHandler({}); }

    void handlerResultComesBack_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("suspend");
        QTest::newRow("text") << QVariant(QStringLiteral("€ ü")) << false;
        QTest::newRow("integer stays integer") << QVariant(qint64(2)) << false;
        QTest::newRow("real") << QVariant(2.0) << false;
        QTest::newRow("map after a wait")
            << QVariant(QVariantMap{{QStringLiteral("a"), 1}}) << true;
        QTest::newRow("nothing") << QVariant() << true;
    }

    void handlerResultComesBack()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, suspend);
        // These are captured by reference. ChannelCall::run blocks until the call ends, so they
        // are set before the checks below read them.
        QString seenMethod;
        QVariantMap seenArgs;
        engine::MethodChannel(channelName)
            .setMethodCallHandler([&, answer, suspend](QString method, QVariantMap args) {
                seenMethod = method;
                seenArgs = args;
                return answerWith(answer, suspend);
            });

        const QVariantMap args{{QStringLiteral("key"), QStringLiteral("k")}};
        const ChannelCall call = ChannelCall::run(channelName, QStringLiteral("get"), args);

        QVERIFY(!call.failed());
        QCOMPARE(call.result, answer);
        QCOMPARE(call.result.metaType(), answer.metaType());
        QCOMPARE(seenMethod, QStringLiteral("get"));
        QCOMPARE(seenArgs, args);
    }

    void platformExceptionPassesThrough()
    {
        engine::MethodChannel(channelName).setMethodCallHandler(refuse);
        const ChannelCall call = ChannelCall::run(channelName, QStringLiteral("x"));
        QCOMPARE(call.errorCode, QStringLiteral("denied"));
        QCOMPARE(call.errorMessage, QStringLiteral("not today"));
        QCOMPARE(call.errorDetails, QVariant(QStringLiteral("details")));
    }

    void missingHandlerIsMissingPlugin_data()
    {
        QTest::addColumn<bool>("installThenRemove");
        QTest::newRow("never installed") << false;
        QTest::newRow("removed") << true;
    }

    void missingHandlerIsMissingPlugin()
    {
        QFETCH(bool, installThenRemove);
        const engine::MethodChannel channel(channelName);
        // Both rows must end in the same state: installing a handler and then setting an empty one
        // counts as having no handler.
        if (installThenRemove) {
            channel.setMethodCallHandler(refuse);
            QVERIFY(channel.hasHandler());
            channel.setMethodCallHandler({});
        }
        QVERIFY(!channel.hasHandler());

        const ChannelCall call = ChannelCall::run(channelName, QStringLiteral("read"));
        QVERIFY(call.missingPlugin);
        // The missing-plugin message names both the method and the channel.
        QCOMPARE(call.errorMessage,
                 QStringLiteral("No implementation found for method read on channel test/channel"));
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"

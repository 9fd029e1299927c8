/*
 * Checks engine::MessageChannel's round trip by name. Each test installs a handler through one
 * channel object and calls it through ChannelCall, which opens its own object for the same name
 * and blocks until the outcome is known. The cases are: results of several types arriving with
 * their type kept, whether the handler answers at once or after a suspension; a PlatformException
 * reaching the caller with its code, message and details; and a name without a handler giving a
 * missing-plugin failure. cleanup() clears the handler after every test.
 */
#include "channel_call.h"

#include <QCoroTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString channelName = u"test/channel"_s;

QCoro::Task<QVariant> answerWith(QVariant value, bool suspend)
{
    // With suspend set, the value comes back only after a real 1 ms suspension, not straight away.
    if (suspend)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return value;
}

QCoro::Task<QVariant> refuse(QString, QVariantMap)
{
    // The co_return below makes this a coroutine, so the exception is carried by the returned task
    // and raised where it is awaited.
    throw engine::PlatformException(u"denied"_s, u"not today"_s,
                                    u"details"_s);
    co_return QVariant();
}

} // namespace

class TestMessageChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Handlers are kept per channel name, so a test's handler, and the locals its lambda refers
    // to, must not outlive that test.
    void cleanup() { engine::MessageChannel(channelName).setMessageHandler({}); }

    void handlerResultComesBack_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("suspend");
        QTest::newRow("text") << QVariant(u"€ ü"_s) << false;
        QTest::newRow("integer stays integer") << QVariant(qint64(2)) << false;
        QTest::newRow("real") << QVariant(2.0) << false;
        QTest::newRow("map after a wait")
            << QVariant(QVariantMap{{u"a"_s, 1}}) << true;
        QTest::newRow("nothing") << QVariant() << true;
    }

    void handlerResultComesBack()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, suspend);
        QString seenMethod;
        QVariantMap seenArgs;
        engine::MessageChannel(channelName)
            .setMessageHandler([&, answer, suspend](QString method, QVariantMap args) {
                seenMethod = method;
                seenArgs = args;
                return answerWith(answer, suspend);
            });

        const QVariantMap args{{u"key"_s, u"k"_s}};
        const ChannelCall call = ChannelCall::run(channelName, u"get"_s, args);

        QVERIFY(!call.failed());
        QCOMPARE(call.result, answer);
        // Equal values are not enough: the answer must come back with the same metatype, so a
        // qint64 2 may not return as a real.
        QCOMPARE(call.result.metaType(), answer.metaType());
        QCOMPARE(seenMethod, u"get"_s);
        QCOMPARE(seenArgs, args);
    }

    void platformExceptionPassesThrough()
    {
        engine::MessageChannel(channelName).setMessageHandler(refuse);
        const ChannelCall call = ChannelCall::run(channelName, u"x"_s);
        QCOMPARE(call.errorCode, u"denied"_s);
        QCOMPARE(call.errorMessage, u"not today"_s);
        QCOMPARE(call.errorDetails, QVariant(u"details"_s));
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
        const engine::MessageChannel channel(channelName);
        if (installThenRemove) {
            channel.setMessageHandler(refuse);
            QVERIFY(channel.hasHandler());
            channel.setMessageHandler({});
        }
        QVERIFY(!channel.hasHandler());

        const ChannelCall call = ChannelCall::run(channelName, u"read"_s);
        QVERIFY(call.missingPlugin);
        QCOMPARE(call.errorMessage,
                 u"No implementation found for method read on channel test/channel"_s);
    }
};

QTEST_GUILESS_MAIN(TestMessageChannel)
#include "tst_message_channel.moc"

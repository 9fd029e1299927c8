#pragma once

#include <engine/channel.h>

#include <QCoroTask>

#include <optional>

// The outcome of one channel call, failures included, so a test can wait for it with
// QCoro::waitFor (which would wait forever on a task that throws).
struct ChannelCall
{
    QVariant result;
    std::optional<QString> errorCode; // set for a PlatformException
    QString errorMessage;
    QVariant errorDetails;
    bool missingPlugin = false;

    bool failed() const { return errorCode || missingPlugin; }

    static ChannelCall run(const QString &channel, const QString &method, const QVariantMap &args = {})
    {
        return QCoro::waitFor(capture(channel, method, args));
    }

private:
    static QCoro::Task<ChannelCall> capture(QString channel, QString method, QVariantMap args)
    {
        ChannelCall call;
        try {
            call.result = co_await engine::MessageChannel(channel).invoke(method, args);
        } catch (const engine::PlatformException &e) {
            call.errorCode = e.code();
            call.errorMessage = e.message();
            call.errorDetails = e.details();
        } catch (const engine::MissingPluginException &e) {
            call.missingPlugin = true;
            call.errorMessage = e.message();
        }
        co_return call;
    }
};

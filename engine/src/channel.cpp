/*
 * Implements the channel exceptions and a process-wide handler table keyed by channel name, made
 * on first use by a function-local static. invoke looks the handler up at call time, so installing
 * or removing a handler later changes what every channel object with that name reaches.
 */
#include "engine/channel.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace engine {

namespace {
QHash<QString, MessageHandler> &handlers()
{
    static QHash<QString, MessageHandler> table;
    return table;
}
} // namespace

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details))
{
    // With code "E" and message "bad", what() gives "PlatformException(E, bad)".
    _what = (u"PlatformException("_s + _code + u", "_s + _message
             + u")"_s).toUtf8();
}

MissingPluginException::MissingPluginException(const QString &channel, const QString &method)
    : _message(u"No implementation found for method "_s + method
               + u" on channel "_s + channel)
{
    _what = (u"MissingPluginException("_s + _message + u")"_s).toUtf8();
}

MessageChannel::MessageChannel(QString name) : _name(std::move(name)) {}

QCoro::Task<QVariant> MessageChannel::invoke(QString method, QVariantMap args) const
{
    // Copy the handler: it may be replaced while the call is suspended.
    const MessageHandler handler = handlers().value(_name);
    // Because invoke is a coroutine, this exception reaches the caller when it awaits the task.
    if (!handler)
        throw MissingPluginException(_name, method);
    co_return co_await handler(std::move(method), std::move(args));
}

void MessageChannel::setMessageHandler(MessageHandler handler) const
{
    // insert replaces any earlier handler for the name: each channel name has at most one handler.
    if (handler)
        handlers().insert(_name, std::move(handler));
    else
        handlers().remove(_name);
}

bool MessageChannel::hasHandler() const
{
    return handlers().contains(_name);
}

} // namespace engine

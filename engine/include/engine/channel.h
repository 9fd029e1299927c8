#pragma once

#include "engine/export.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>

namespace engine {

// The failure a platform side reports for a method call: a code and a readable message.
class ENGINE_EXPORT PlatformException : public std::exception
{
public:
    PlatformException(QString code, QString message = {}, QVariant details = {});

    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    const QVariant &details() const { return _details; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QString _message;
    QVariant _details;
    QByteArray _what;
};

// No handler is installed for the channel (the plug-in is not registered).
class ENGINE_EXPORT MissingPluginException : public std::exception
{
public:
    MissingPluginException(const QString &channel, const QString &method);

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// A handler answers one method call; it fails by throwing PlatformException.
using MessageHandler = std::function<QCoro::Task<QVariant>(QString method, QVariantMap args)>;

// A named message channel carrying asynchronous method calls between the app and a plug-in.
// Handlers live in one process-wide table, so a channel object is cheap and can be made anywhere.
class ENGINE_EXPORT MessageChannel
{
public:
    explicit MessageChannel(QString name);

    const QString &name() const { return _name; }

    // Throws MissingPluginException without a handler, or what the handler throws.
    QCoro::Task<QVariant> invoke(QString method, QVariantMap args = {}) const;

    // Installs (or, with an empty handler, removes) the handler for this channel's name.
    void setMessageHandler(MessageHandler handler) const;
    bool hasHandler() const;

private:
    QString _name;
};

} // namespace engine

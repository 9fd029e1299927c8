#pragma once

#include "engine/channel.h"
#include "engine/embedder.h"
#include "engine/export.h"

#include <QStringList>

namespace engine {

// What a plug-in gets at registration: its name and a way to install channel handlers that live
// as long as the registrar (that is, as long as the engine that handed it out).
class ENGINE_EXPORT PluginRegistrar
{
public:
    explicit PluginRegistrar(QString name);
    ~PluginRegistrar(); // removes the handlers installed through it
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    // The registrar behind a handle from a registration entry point; NULL stays NULL.
    static PluginRegistrar *fromRef(ZunoPluginRegistrarRef ref);
    ZunoPluginRegistrarRef ref();

    const QString &name() const { return _name; }

    void setMessageHandler(const QString &channel, MessageHandler handler);
    const QStringList &channels() const { return _channels; }

    // The names of the live registrars, in the order they were made.
    static QStringList registeredNames();

private:
    QString _name;
    QStringList _channels;
};

} // namespace engine

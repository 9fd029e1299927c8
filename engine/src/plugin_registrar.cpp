/*
 * Keeps a process-wide list of live registrars: each adds itself on construction and removes
 * itself on destruction. Each registrar also records the channels it gave a handler, so its
 * destructor clears those handlers. ref and fromRef only cast the pointer, so a handle is valid
 * only while its registrar lives.
 */
#include "engine/plugin_registrar.h"

namespace engine {

namespace {
QList<PluginRegistrar *> &liveRegistrars()
{
    static QList<PluginRegistrar *> registrars;
    return registrars;
}
} // namespace

PluginRegistrar::PluginRegistrar(QString name) : _name(std::move(name))
{
    liveRegistrars().append(this);
}

PluginRegistrar::~PluginRegistrar()
{
    for (const QString &channel : std::as_const(_channels))
        MessageChannel(channel).setMessageHandler({});
    liveRegistrars().removeOne(this);
}

PluginRegistrar *PluginRegistrar::fromRef(ZunoPluginRegistrarRef ref)
{
    return reinterpret_cast<PluginRegistrar *>(ref);
}

ZunoPluginRegistrarRef PluginRegistrar::ref()
{
    return reinterpret_cast<ZunoPluginRegistrarRef>(this);
}

void PluginRegistrar::setMessageHandler(const QString &channel, MessageHandler handler)
{
    MessageChannel(channel).setMessageHandler(std::move(handler));
    // A channel set twice is recorded once, so the destructor clears it once.
    if (!_channels.contains(channel))
        _channels.append(channel);
}

QStringList PluginRegistrar::registeredNames()
{
    QStringList names;
    for (const PluginRegistrar *registrar : std::as_const(liveRegistrars()))
        names.append(registrar->name());
    return names;
}

} // namespace engine

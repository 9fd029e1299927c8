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
        MethodChannel(channel).setMethodCallHandler({});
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

void PluginRegistrar::setMethodCallHandler(const QString &channel, MethodHandler handler)
{
    MethodChannel(channel).setMethodCallHandler(std::move(handler));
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

/*
 * Provides the one handler that stub plug-ins share, refusing every call with a platform
 * exception.
 */
#include "common/unavailable_plugin.h"

#include <engine/plugin_registrar.h>

using namespace Qt::StringLiterals;

namespace plugins {

namespace {
QCoro::Task<QVariant> answerUnavailable(QString, QVariantMap)
{
    throw engine::PlatformException(u"unavailable"_s,
                                    u"not available on this platform"_s);
    // Never reached; the co_return only makes the function a coroutine returning the task.
    co_return QVariant();
}
} // namespace

void registerUnavailable(ZunoPluginRegistrarRef registrar, const char *channel)
{
    if (auto *r = engine::PluginRegistrar::fromRef(registrar))
        r->setMessageHandler(QString::fromLatin1(channel), answerUnavailable);
}

} // namespace plugins

/*
 * Registers the Firebase core channel with the shared handler that refuses every call.
 */
#include "firebase_core/firebase_core_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void FirebaseCorePluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::firebaseCore);
}

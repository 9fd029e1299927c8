/*
 * Registers the Firebase auth channel with the shared handler that refuses every call.
 */
#include "firebase_auth/firebase_auth_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void FirebaseAuthPluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::firebaseAuth);
}

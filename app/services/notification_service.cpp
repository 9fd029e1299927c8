/*
 * Keeps the device's push token in the preferences and, after a sign-in, sends it to the backend,
 * marking it synced only once the backend accepts it. Nothing runs unless the federated identity
 * platform is set up and a token is already stored.
 */
#include "services/notification_service.h"

#include "services/api_service.h"
#include "services/preferences_store.h"

#include <QDebug>

using namespace Qt::StringLiterals;

NotificationService &NotificationService::instance()
{
    static NotificationService service;
    return service;
}

QCoro::Task<void> NotificationService::syncAfterLogin()
{
    if (!IdentityPlatform::federated().isSetUp())
        co_return;
    const std::optional<QString> token = PreferencesStore::instance().getString(u"fcm_token"_s);
    if (!token)
        co_return;
    // Stored as unsynced before the send, so a refused or interrupted registration leaves
    // fcm_token_synced false.
    co_await _persistToken(*token, false);
    co_await _syncTokenToBackend(*token);
}

QCoro::Task<void> NotificationService::_syncTokenToBackend(QString token)
{
    // Awaited into a local first: GCC 12 mishandles a co_await inside an if condition.
    const bool accepted = co_await ApiService::registerFcmToken(token);
    if (accepted) {
        // The token is written again with synced true only on acceptance.
        co_await _persistToken(token, true);
        qInfo().noquote() << u"[FCM] Token synced to backend ✅"_s;
    } else {
        // Tried again after the next successful sign-in or sign-up.
        qInfo().noquote() << u"[FCM] Token sync failed – will retry on next launch"_s;
    }
}

QCoro::Task<void> NotificationService::_persistToken(QString token, bool synced)
{
    PreferencesStore &prefs = PreferencesStore::instance();
    prefs.setString(u"fcm_token"_s, token);
    prefs.setBool(u"fcm_token_synced"_s, synced);
    co_return;
}

QCoro::Task<void> firebaseMessagingBackgroundHandler(RemoteMessage message)
{
    // A message without an id is logged as "null".
    qInfo().noquote() << QString(u"[FCM] Background message: "_s + message.messageId.value_or(u"null"_s));
    co_return;
}

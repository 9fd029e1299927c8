#pragma once

#include "services/identity_platform.h"

#include <QCoroTask>
#include <QString>

struct NotificationServiceTestAccess;

// Registers the device's push token with the backend after a sign-in. Its state lives in the
// preferences "fcm_token" and "fcm_token_synced"; it does anything only where the federated
// push service is set up, which this edition never does.
class NotificationService
{
public:
    static NotificationService &instance();

    QCoro::Task<void> syncAfterLogin();

private:
    friend struct NotificationServiceTestAccess;

    NotificationService() = default;

    QCoro::Task<void> _syncTokenToBackend(QString token);
    QCoro::Task<void> _persistToken(QString token, bool synced);
};

// Entry point the push service may run in the background, without the app's screens.
QCoro::Task<void> firebaseMessagingBackgroundHandler(RemoteMessage message);

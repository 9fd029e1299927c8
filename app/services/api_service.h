#pragma once

#include "models/page.h"
#include "models/profile.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The account calls of the backend that refresh local state. None of them fails: every failure
// gives none or false and a console line.
class ApiService
{
public:
    // Fetches the signed-in user's profile from the web host and stores it in ProfileStore.
    static QCoro::Task<std::optional<Profile>> fetchProfileInfo();

    // Fetches one page's detail from the web host; stores it in PageStore and as the selected page.
    static QCoro::Task<std::optional<Page>> fetchPageDetail(QString pageId);

    // Registers the device's push token with the API host; true when the backend accepted it.
    static QCoro::Task<bool> registerFcmToken(QString token);
};

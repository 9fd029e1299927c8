#pragma once

#include "models/page.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Who is signed in, with which login key, and which page is selected. Read afresh every time.
struct Session
{
    std::optional<QString> accessToken;
    std::optional<QString> email;
    std::optional<QString> loginKey;
    std::optional<QString> photo;
    std::optional<Page> selectedPage;
    std::optional<QString> selectedPageId;
    std::optional<qint64> userId;
};

// Failures of the preferences store or the secure storage propagate to the caller.
class SessionManager
{
public:
    // A damaged "selected_page" gives no selected page and is not reported.
    static QCoro::Task<Session> getSession();
    // Fields not given keep whatever was stored before.
    static QCoro::Task<void> saveSession(qint64 userId, QString loginKey, std::optional<QString> accessToken = {},
                                         std::optional<QString> email = {}, std::optional<QString> photo = {});
    static QCoro::Task<void> clearSession();
    static QCoro::Task<void> setSelectedPage(Page page);
    static QCoro::Task<std::optional<QString>> getSelectedPageId();
};

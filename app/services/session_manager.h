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

// The session's keys: plain preferences, but for the two secrets in the secure storage.
namespace SessionKeys {
using namespace Qt::StringLiterals;
inline const QString userId = u"user_id"_s;
inline const QString loginKey = u"login_key"_s;
inline const QString accessToken = u"access_token"_s;
inline const QString email = u"email"_s;
inline const QString photo = u"photo"_s;
inline const QString selectedPageId = u"selected_page_id"_s;
inline const QString selectedPage = u"selected_page"_s;
} // namespace SessionKeys

// Failures of the preferences store or the secure storage propagate to the caller. The login key
// is written before "user_id" and removed before it, so that a failure of the secure storage never
// leaves a "user_id" that start-up would count as signed in with a key of another session.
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

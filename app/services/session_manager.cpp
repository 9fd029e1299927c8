/*
 * Reads, saves and clears the signed-in session, which is split between the plain preferences
 * (user id, email, photo, selected page) and SecureEntry (login key and access token). getSession
 * builds a Session from both stores on each call. saveSession and clearSession touch the secret
 * before user_id, so a failed secure write or removal stops before user_id changes. The selected
 * page is kept twice, as its id and as its JSON text, and setSelectedPage writes both in one call.
 */
#include "services/session_manager.h"
#include "models/json_read.h"
#include "services/preferences_store.h"
#include "services/secure_storage.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Any damage (not JSON, not an object, a page that cannot be built, a wrong type) gives none.
std::optional<Page> readSelectedPage(const PreferencesStore &prefs)
{
    // JSON and page-building failures surface as std::exception. Catching them here turns any of
    // them into no page, so getSession does not fail.
    try {
        const std::optional<QString> text = prefs.getString(SessionKeys::selectedPage);
        if (!text)
            return std::nullopt;
        const QVariant json = JsonRead::decodeTree(*text);
        if (!JsonRead::isObject(json))
            return std::nullopt;
        return Page::fromJson(json.toMap());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<Session> SessionManager::getSession()
{
    // The store is looked up again after each wait rather than held across it.
    Session session;
    session.selectedPageId = PreferencesStore::instance().getString(SessionKeys::selectedPageId);
    session.selectedPage = readSelectedPage(PreferencesStore::instance());
    session.userId = PreferencesStore::instance().getInt(SessionKeys::userId);
    session.loginKey = co_await SecureEntry::read(SessionKeys::loginKey);
    session.accessToken = co_await SecureEntry::read(SessionKeys::accessToken);
    session.email = PreferencesStore::instance().getString(SessionKeys::email);
    session.photo = PreferencesStore::instance().getString(SessionKeys::photo);
    co_return session;
}

QCoro::Task<void> SessionManager::saveSession(qint64 userId, QString loginKey, std::optional<QString> accessToken,
                                              std::optional<QString> email, std::optional<QString> photo)
{
    co_await SecureEntry::write(SessionKeys::loginKey, loginKey);
    PreferencesStore::instance().setInt(SessionKeys::userId, userId);
    if (accessToken)
        co_await SecureEntry::write(SessionKeys::accessToken, *accessToken);
    if (email)
        PreferencesStore::instance().setString(SessionKeys::email, *email);
    if (photo)
        PreferencesStore::instance().setString(SessionKeys::photo, *photo);
}

QCoro::Task<void> SessionManager::clearSession()
{
    co_await SecureEntry::remove(SessionKeys::loginKey);
    PreferencesStore::instance().remove(SessionKeys::userId);
    co_await SecureEntry::remove(SessionKeys::accessToken);
    // The remaining keys go in one call. It includes payment-account keys that are not among
    // SessionKeys and are never read in this file.
    PreferencesStore::instance().remove(QStringList{SessionKeys::email, SessionKeys::photo, SessionKeys::selectedPageId,
                                                    SessionKeys::selectedPage, u"stripe_account_id"_s,
                                                    u"stripe_publishable_key"_s, u"stripe_location_id"_s,
                                                    u"stripe_customer_id"_s});
}

QCoro::Task<void> SessionManager::setSelectedPage(Page page)
{
    // Both keys go in one call, so the id and the JSON text are written together. getSession reads
    // them separately, so a damaged JSON still leaves the id with no page.
    PreferencesStore::instance().setStrings(
        {{SessionKeys::selectedPageId, page.id}, {SessionKeys::selectedPage, QString::fromUtf8(page.toJsonText())}});
    co_return;
}

QCoro::Task<std::optional<QString>> SessionManager::getSelectedPageId()
{
    co_return PreferencesStore::instance().getString(SessionKeys::selectedPageId);
}

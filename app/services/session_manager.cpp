#include "services/session_manager.h"
#include "models/json_read.h"
#include "services/preferences_store.h"
#include "services/secure_storage.h"

#include <exception>

namespace {

const QString kUserId = QStringLiteral("user_id");
const QString kLoginKey = QStringLiteral("login_key");
const QString kAccessToken = QStringLiteral("access_token");
const QString kEmail = QStringLiteral("email");
const QString kPhoto = QStringLiteral("photo");
const QString kSelectedPageId = QStringLiteral("selected_page_id");
const QString kSelectedPage = QStringLiteral("selected_page");

// Any damage (not JSON, not an object, a page that cannot be built, a wrong type) gives none.
std::optional<Page> readSelectedPage(const PreferencesStore &prefs)
{
    try {
        const std::optional<QString> text = prefs.getString(kSelectedPage);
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
    session.selectedPageId = PreferencesStore::instance().getString(kSelectedPageId);
    session.selectedPage = readSelectedPage(PreferencesStore::instance());
    session.userId = PreferencesStore::instance().getInt(kUserId);
    session.loginKey = co_await SecureEntry::read(kLoginKey);
    session.accessToken = co_await SecureEntry::read(kAccessToken);
    session.email = PreferencesStore::instance().getString(kEmail);
    session.photo = PreferencesStore::instance().getString(kPhoto);
    co_return session;
}

QCoro::Task<void> SessionManager::saveSession(qint64 userId, QString loginKey, std::optional<QString> accessToken,
                                              std::optional<QString> email, std::optional<QString> photo)
{
    PreferencesStore::instance().setInt(kUserId, userId);
    co_await SecureEntry::write(kLoginKey, loginKey);
    if (accessToken)
        co_await SecureEntry::write(kAccessToken, *accessToken);
    if (email)
        PreferencesStore::instance().setString(kEmail, *email);
    if (photo)
        PreferencesStore::instance().setString(kPhoto, *photo);
}

QCoro::Task<void> SessionManager::clearSession()
{
    PreferencesStore::instance().remove(kUserId);
    co_await SecureEntry::remove(kLoginKey);
    co_await SecureEntry::remove(kAccessToken);
    PreferencesStore &prefs = PreferencesStore::instance();
    for (const QString &key : {kEmail, kPhoto, kSelectedPageId, kSelectedPage, QStringLiteral("stripe_account_id"),
                               QStringLiteral("stripe_publishable_key"), QStringLiteral("stripe_location_id"),
                               QStringLiteral("stripe_customer_id")})
        prefs.remove(key);
}

QCoro::Task<void> SessionManager::setSelectedPage(Page page)
{
    auto &prefs = PreferencesStore::instance();
    prefs.setString(kSelectedPageId, page.id);
    prefs.setString(kSelectedPage, QString::fromUtf8(page.toJsonText()));
    co_return;
}

QCoro::Task<std::optional<QString>> SessionManager::getSelectedPageId()
{
    co_return PreferencesStore::instance().getString(kSelectedPageId);
}

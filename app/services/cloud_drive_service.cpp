#include "services/cloud_drive_service.h"

#include "services/api_exception.h"
#include "services/base_api_service.h"
#include "services/secure_storage.h"
#include "services/webdav_service.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString needsDomainMessage =
    u"This touchpoint has no domain yet. Connect a domain first: the Cloud Drive is the site folder, and without a domain there is none."_s;

QString needsRotationMessage(const QString &user)
{
    return u"A Cloud Drive token already exists for "_s + user
        + u", but the server only keeps its hash and cannot show it again."_s;
}

} // namespace

QString toString(CloudDriveFailure failure)
{
    switch (failure) {
    case CloudDriveFailure::needsDomain:
        return u"CloudDriveFailure.needsDomain"_s;
    case CloudDriveFailure::needsRotation:
        return u"CloudDriveFailure.needsRotation"_s;
    case CloudDriveFailure::error:
        return u"CloudDriveFailure.error"_s;
    }
    return {};
}

QString CloudDriveService::tokenKey(const QString &pageId)
{
    return u"zuno_drive_token_"_s + pageId;
}

QCoro::Task<std::optional<QString>> CloudDriveService::savedToken(QString pageId)
{
    std::optional<QString> token = co_await SecureEntry::read(tokenKey(pageId));
    // A stored empty text counts as no token.
    if (token && token->isEmpty())
        token.reset();
    co_return token;
}

QCoro::Task<void> CloudDriveService::_saveToken(QString pageId, QString token)
{
    co_await SecureEntry::write(tokenKey(pageId), token);
}

QCoro::Task<void> CloudDriveService::forgetToken(QString pageId)
{
    co_await SecureEntry::remove(tokenKey(pageId));
}

namespace {

// The site's access, its failures turned into CloudDriveExceptions.
QCoro::Task<WebdavAccess> fetchAccess(QString pageId, bool rotate)
{
    std::optional<WebdavAccess> access;
    QString failure;
    try {
        access = co_await WebsiteService::fetchWebdavAccess(pageId, rotate);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!access) {
        if (failure.contains(u"needs_domain"_s))
            throw CloudDriveException(CloudDriveFailure::needsDomain, needsDomainMessage);
        throw CloudDriveException(CloudDriveFailure::error, failure);
    }
    co_return *access;
}

} // namespace

QCoro::Task<WebdavAccess> CloudDriveService::_access(QString pageId, bool rotate)
{
    WebdavAccess access = co_await fetchAccess(pageId, rotate);
    if (!access.hasToken())
        throw CloudDriveException(CloudDriveFailure::needsRotation, needsRotationMessage(access.username));
    co_return access;
}

QCoro::Task<void> CloudDriveService::connect(QString label, QString pageId, bool rotate)
{
    // The address is held to the rule before any token is tested or replaced: a refusal of the
    // address says nothing of the token, and a new one would kill the token agents use now.
    if (!rotate) {
        const std::optional<QString> saved = co_await savedToken(pageId);
        if (saved) {
            // Only the address and the user are asked for; a failure here reaches the caller as it is.
            const WebdavAccess access = co_await WebsiteService::fetchWebdavAccess(pageId);
            WebDAVService::checkAddress(access.host);
            bool rejected = false;
            try {
                co_await WebDAVService::instance().connect(access.host, access.username, *saved, label, pageId);
            } catch (const WebDAVException &) {
                rejected = true;
            }
            if (!rejected)
                co_return;
            // The server no longer takes the saved token (or cannot be reached): drop it and ask anew.
            co_await forgetToken(pageId);
        }
    }

    if (rotate) {
        const WebdavAccess current = co_await fetchAccess(pageId, false);
        WebDAVService::checkAddress(current.host);
    }

    const WebdavAccess access = co_await _access(pageId, rotate);
    if (!BaseApiService::isSecureAddress(QUrl(access.host))) {
        // The backend will not show this token again: kept, though the address it came with is refused.
        co_await _saveToken(pageId, access.token);
        WebDAVService::checkAddress(access.host);
    }
    co_await WebDAVService::instance().connect(access.host, access.username, access.token, label, pageId);
    // Kept only once the server has taken it; a token that failed its test is lost.
    co_await _saveToken(pageId, access.token);
}

QCoro::Task<DriveCredentials> CloudDriveService::resolve(QString pageId)
{
    const std::optional<QString> saved = co_await savedToken(pageId);
    if (saved) {
        // Used untested: the mount itself will tell.
        const WebdavAccess access = co_await WebsiteService::fetchWebdavAccess(pageId);
        co_return DriveCredentials{pageId, access.host, access.username, *saved};
    }
    const WebdavAccess access = co_await _access(pageId, false);
    // Saved before any mount is tried: the backend will not show this token again.
    co_await _saveToken(pageId, access.token);
    co_return DriveCredentials{pageId, access.host, access.username, access.token};
}

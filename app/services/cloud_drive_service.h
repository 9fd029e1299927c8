#pragma once

#include "models/errors.h"
#include "services/website_service.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// What the mount manager needs for one site.
struct DriveCredentials
{
    QString pageId;
    QString url;
    QString user;
    QString token;
};

enum class CloudDriveFailure { needsDomain, needsRotation, error };

// "CloudDriveFailure.needsDomain" and so on.
QString toString(CloudDriveFailure failure);

// No usable drive access could be had; the text form is the message alone.
class CloudDriveException : public AppError
{
public:
    CloudDriveException(CloudDriveFailure failure, QString message) : AppError(std::move(message)), _failure(failure) {}

    CloudDriveFailure failure() const { return _failure; }

private:
    CloudDriveFailure _failure;
};

// The one keeper of the sites' plain drive tokens on this device (secure entries
// "zuno_drive_token_" + page id), and the road from "this site's drive" to working credentials.
class CloudDriveService
{
public:
    static QString tokenKey(const QString &pageId);

    static QCoro::Task<std::optional<QString>> savedToken(QString pageId);
    static QCoro::Task<void> _saveToken(QString pageId, QString token);
    static QCoro::Task<void> forgetToken(QString pageId);

    // Makes the site the in-app WebDAV connection, testing the credentials first.
    static QCoro::Task<void> connect(QString label, QString pageId, bool rotate = false);
    // The credentials for mounting, untested; never touches the in-app connection.
    static QCoro::Task<DriveCredentials> resolve(QString pageId);
    // An access that holds a token, or CloudDriveException.
    static QCoro::Task<WebdavAccess> _access(QString pageId, bool rotate);
};

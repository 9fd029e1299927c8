#include "services/cloud_drive_service.h"

// Placeholder until the drive-token keeper lands.
QString toString(CloudDriveFailure) { return {}; }
QString CloudDriveService::tokenKey(const QString &pageId) { return QStringLiteral("zuno_drive_token_") + pageId; }
QCoro::Task<std::optional<QString>> CloudDriveService::savedToken(QString) { co_return std::nullopt; }
QCoro::Task<void> CloudDriveService::_saveToken(QString, QString) { co_return; }
QCoro::Task<void> CloudDriveService::forgetToken(QString) { co_return; }
QCoro::Task<void> CloudDriveService::connect(QString, QString, bool) { throw CloudDriveException(CloudDriveFailure::error, QStringLiteral("not available")); co_return; }
QCoro::Task<DriveCredentials> CloudDriveService::resolve(QString) { throw CloudDriveException(CloudDriveFailure::error, QStringLiteral("not available")); co_return DriveCredentials{}; }
QCoro::Task<WebdavAccess> CloudDriveService::_access(QString, bool) { throw CloudDriveException(CloudDriveFailure::error, QStringLiteral("not available")); co_return WebdavAccess{}; }

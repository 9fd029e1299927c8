#include "services/website_service.h"
#include "services/api_exception.h"

// Placeholder until the site service lands.
WebdavAccess WebdavAccess::fromJson(const QVariantMap &) { return {}; }
QCoro::Task<QList<Page>> WebsiteService::fetchTouchpoints() { co_return QList<Page>{}; }
QCoro::Task<WebdavAccess> WebsiteService::fetchWebdavAccess(QString, bool) { throw ApiException(QStringLiteral("webdav_unavailable")); co_return WebdavAccess{}; }
QCoro::Task<QString> WebsiteService::updateFreeSubdomain(QString, QString) { throw ApiException(QStringLiteral("Domain update failed")); co_return QString(); }
QUrl WebsiteService::_uri(const QString &) { return {}; }
std::optional<QVariant> WebsiteService::_payload(const QByteArray &) { return std::nullopt; }

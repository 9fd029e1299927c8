#pragma once

#include "models/page.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A site's WebDAV access as the backend answers it. The plain token comes only in the answer that
// issues it; every later answer names the address and the user alone.
struct WebdavAccess
{
    QString host;
    QString username; // "" when the answer has none
    QString token;    // "" when the answer carries none

    bool hasToken() const { return !token.isEmpty(); }

    static WebdavAccess fromJson(const QVariantMap &json);
};

// The backend's website plug-in: the account's sites, a site's WebDAV access and the move to a free
// subdomain. No state; every refusal is an ApiException whose text is the backend's message.
class WebsiteService
{
public:
    // The first answer page of the account's sites (at most 50), in the server's order.
    static QCoro::Task<QList<Page>> fetchTouchpoints();
    // With rotate the backend issues a new token and the old one stops working.
    static QCoro::Task<WebdavAccess> fetchWebdavAccess(QString pageId, bool rotate = false);
    // Completes with the site's new domain.
    static QCoro::Task<QString> updateFreeSubdomain(QString ext, QString pageId);

    // API host + "/api.php?_plugin=website&_method=" + method + "&_output=json".
    static QUrl _uri(const QString &method);
    // The site list's payload of an answer body (a JsonRead tree), or none.
    static std::optional<QVariant> _payload(const QByteArray &body);
};

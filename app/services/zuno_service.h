#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The account's plan status.
struct ZunoPlan
{
    QString plan = QStringLiteral("free");
    qint64 storageBytes = 104857600;

    static ZunoPlan fromJson(const QVariantMap &json);
};

// The fixed catalogue of storage plans.
enum class ZunoStoragePlan { free, startup, retail, brand };

namespace ZunoStoragePlans {

QString code(ZunoStoragePlan plan);
QString title(ZunoStoragePlan plan);
QString storageLabel(ZunoStoragePlan plan);
QString summaryKey(ZunoStoragePlan plan); // a translation key
qint64 storageBytes(ZunoStoragePlan plan);
QString fallbackPrice(ZunoStoragePlan plan);
std::optional<QString> productId(ZunoStoragePlan plan);
QList<ZunoStoragePlan> purchasable(); // startup, retail, brand
ZunoStoragePlan fromCode(const QString &code); // case-sensitive; free when none matches

} // namespace ZunoStoragePlans

// "ZunoStoragePlan.free" and so on.
QString toString(ZunoStoragePlan plan);

class ZunoService
{
public:
    // Never fails: every failure gives none.
    static QCoro::Task<std::optional<ZunoPlan>> fetchPlanStatus();

    static QCoro::Task<std::optional<QVariantMap>> _post();
    static QUrl _endpoint();
};

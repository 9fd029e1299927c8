#include "services/zuno_service.h"

// Placeholder until the plan service lands.
ZunoPlan ZunoPlan::fromJson(const QVariantMap &) { return {}; }
namespace ZunoStoragePlans {
QString code(ZunoStoragePlan) { return {}; }
QString title(ZunoStoragePlan) { return {}; }
QString storageLabel(ZunoStoragePlan) { return {}; }
QString summaryKey(ZunoStoragePlan) { return {}; }
QString fallbackPrice(ZunoStoragePlan) { return {}; }
std::optional<QString> productId(ZunoStoragePlan) { return std::nullopt; }
QList<ZunoStoragePlan> purchasable() { return {}; }
ZunoStoragePlan fromCode(const QString &) { return ZunoStoragePlan::free; }
} // namespace ZunoStoragePlans
QString toString(ZunoStoragePlan) { return {}; }
QCoro::Task<std::optional<ZunoPlan>> ZunoService::fetchPlanStatus() { co_return std::nullopt; }
QCoro::Task<std::optional<QVariantMap>> ZunoService::_post() { co_return std::nullopt; }
QUrl ZunoService::_endpoint() { return {}; }

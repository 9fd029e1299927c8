#include "services/iap_service.h"

// Placeholder until the store service lands.
IAPService &IAPService::instance() { static IAPService service; return service; }
QCoro::Task<void> IAPService::init() { co_return; }
QString IAPService::priceFor(ZunoStoragePlan) const { return QStringLiteral("—"); }
QCoro::Task<void> IAPService::buyPlan(ZunoStoragePlan) { co_return; }
QCoro::Task<void> IAPService::restorePurchases() { co_return; }
void IAPService::dispose() {}

/*
 * Implements a store whose product list is empty. Prices come from the plans' fallback prices.
 * Buying a plan with a product id, and restoring, both report one fixed message through onError.
 * init and dispose do nothing.
 */
#include "services/iap_service.h"

using namespace Qt::StringLiterals;

IAPService &IAPService::instance()
{
    static IAPService service;
    return service;
}

QString IAPService::unavailableMessage()
{
    return u"In-app purchases are not available on this device."_s;
}

QCoro::Task<void> IAPService::init()
{
    co_return;
}

QString IAPService::priceFor(ZunoStoragePlan plan) const
{
    // A plan without a product id, or one whose id no listed product carries, gets the plan's
    // fallback price.
    if (const std::optional<QString> id = ZunoStoragePlans::productId(plan)) {
        for (const StoreProduct &product : _products)
            if (product.id == *id)
                return product.price;
    }
    return ZunoStoragePlans::fallbackPrice(plan);
}

QCoro::Task<void> IAPService::buyPlan(ZunoStoragePlan plan)
{
    if (ZunoStoragePlans::productId(plan))
        reportUnavailable();
    co_return;
}

QCoro::Task<void> IAPService::restorePurchases()
{
    reportUnavailable();
    co_return;
}

void IAPService::dispose() {}

// The onError handler is only called when one is set; with none, the report is silently lost.
void IAPService::reportUnavailable() const
{
    // A copy: the handler may install another one while it runs.
    if (const auto handler = onError)
        handler(unavailableMessage());
}

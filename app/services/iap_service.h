#pragma once

#include "services/zuno_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// One product of the store, as the store lists it.
struct StoreProduct
{
    QString id;
    QString price; // the store's price text
};

// The store through which a plan would be bought or restored. This edition's store has no
// products: every purchase and restore ends in one message to the onError handler.
class IAPService
{
public:
    static IAPService &instance();

    IAPService(const IAPService &) = delete;
    IAPService &operator=(const IAPService &) = delete;

    // The one message of this edition's store.
    static QString unavailableMessage();

    // One handler slot; the one installed last stays set, also after its screen has closed.
    std::function<void(const QString &)> onError;

    // Empty in this edition.
    const QList<StoreProduct> &products() const { return _products; }

    // Completes at once; loads nothing in this edition.
    QCoro::Task<void> init();
    // The price of the product whose id is the plan's product id; "—" without one.
    QString priceFor(ZunoStoragePlan plan) const;
    // A plan with a product id reports the unavailable message to onError; free does nothing.
    QCoro::Task<void> buyPlan(ZunoStoragePlan plan);
    // Reports the unavailable message to onError.
    QCoro::Task<void> restorePurchases();
    // No effect in this edition: the handler stays set.
    void dispose();

private:
    IAPService() = default;

    void reportUnavailable() const;

    QList<StoreProduct> _products;
};

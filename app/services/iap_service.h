#pragma once

#include "services/zuno_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// The store through which a plan would be bought or restored. This edition's store has no
// products: every purchase and restore ends in one message to the onError handler.
class IAPService
{
public:
    static IAPService &instance();

    IAPService(const IAPService &) = delete;
    IAPService &operator=(const IAPService &) = delete;

    // One handler slot; the one installed last stays set, also after its screen has closed.
    std::function<void(const QString &)> onError;

    QCoro::Task<void> init();
    QString priceFor(ZunoStoragePlan plan) const;
    QCoro::Task<void> buyPlan(ZunoStoragePlan plan);
    QCoro::Task<void> restorePurchases();
    void dispose();

private:
    IAPService() = default;
};

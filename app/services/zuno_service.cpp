#include "services/zuno_service.h"

#include "models/json_read.h"
#include "services/app_config.h"
#include "services/base_api_service.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 freeStorageBytes = 104857600;

} // namespace

ZunoPlan ZunoPlan::fromJson(const QVariantMap &json)
{
    ZunoPlan plan;
    plan.plan = JsonRead::textForm(json.value(u"plan"_s)).value_or(u"free"_s);

    // A whole number as it stands; anything else only through its text form, so a real such as
    // 1.5 (or 2048.0) falls back to the free allowance.
    const QVariant bytes = json.value(u"storage_bytes"_s);
    if (JsonRead::isInteger(bytes))
        plan.storageBytes = bytes.toLongLong();
    else
        plan.storageBytes = JsonRead::parseWholeNumber(JsonRead::textForm(bytes).value_or(QString())).value_or(freeStorageBytes);
    return plan;
}

namespace ZunoStoragePlans {

QString code(ZunoStoragePlan plan)
{
    switch (plan) {
    case ZunoStoragePlan::free: return u"free"_s;
    case ZunoStoragePlan::startup: return u"startup"_s;
    case ZunoStoragePlan::retail: return u"retail"_s;
    case ZunoStoragePlan::brand: return u"brand"_s;
    }
    return u"free"_s;
}

QString title(ZunoStoragePlan plan)
{
    switch (plan) {
    case ZunoStoragePlan::free: return u"Free"_s;
    case ZunoStoragePlan::startup: return u"Startup"_s;
    case ZunoStoragePlan::retail: return u"Retail"_s;
    case ZunoStoragePlan::brand: return u"Brand"_s;
    }
    return u"Free"_s;
}

QString storageLabel(ZunoStoragePlan plan)
{
    switch (plan) {
    case ZunoStoragePlan::free: return u"100 MB"_s;
    case ZunoStoragePlan::startup: return u"1 GB"_s;
    case ZunoStoragePlan::retail: return u"10 GB"_s;
    case ZunoStoragePlan::brand: return u"100 GB"_s;
    }
    return u"100 MB"_s;
}

QString summaryKey(ZunoStoragePlan plan)
{
    switch (plan) {
    case ZunoStoragePlan::free: return u"zunoPlanSummaryFree"_s;
    case ZunoStoragePlan::startup: return u"zunoPlanSummaryStartup"_s;
    case ZunoStoragePlan::retail: return u"zunoPlanSummaryRetail"_s;
    case ZunoStoragePlan::brand: return u"zunoPlanSummaryBrand"_s;
    }
    return u"zunoPlanSummaryFree"_s;
}

QString fallbackPrice(ZunoStoragePlan)
{
    return u"—"_s;
}

std::optional<QString> productId(ZunoStoragePlan plan)
{
    if (plan == ZunoStoragePlan::free)
        return std::nullopt;
    return u"vantry_zuno_"_s + code(plan);
}

QList<ZunoStoragePlan> purchasable()
{
    return {ZunoStoragePlan::startup, ZunoStoragePlan::retail, ZunoStoragePlan::brand};
}

ZunoStoragePlan fromCode(const QString &text)
{
    for (const ZunoStoragePlan plan : {ZunoStoragePlan::free, ZunoStoragePlan::startup, ZunoStoragePlan::retail,
                                       ZunoStoragePlan::brand})
        if (code(plan) == text)
            return plan;
    return ZunoStoragePlan::free;
}

} // namespace ZunoStoragePlans

QString toString(ZunoStoragePlan plan)
{
    return u"ZunoStoragePlan."_s + ZunoStoragePlans::code(plan);
}

QCoro::Task<std::optional<ZunoPlan>> ZunoService::fetchPlanStatus()
{
    const std::optional<QVariantMap> status = co_await _post();
    if (!status)
        co_return std::nullopt;
    co_return ZunoPlan::fromJson(*status);
}

QCoro::Task<std::optional<QVariantMap>> ZunoService::_post()
{
    try {
        // The session headers alone tell the backend whose plan is asked for.
        const HttpResponse response = co_await BaseApiService::postRequest(_endpoint(), HttpForm{});
        if (response.statusCode != 200)
            co_return std::nullopt;
        const QVariant decoded = JsonRead::decodeTree(response.body);
        if (!JsonRead::isObject(decoded))
            co_return std::nullopt;
        const QVariantMap answer = decoded.toMap();
        if (JsonRead::textForm(answer.value(u"result"_s)) != u"ok"_s)
            co_return std::nullopt;
        const QVariant feedback = answer.value(u"feedback"_s);
        co_return JsonRead::isObject(feedback) ? feedback.toMap() : QVariantMap();
    } catch (...) {
        // Time-out, transport failure, a "ko" answer or a body that is not JSON: no plan status.
    }
    co_return std::nullopt;
}

QUrl ZunoService::_endpoint()
{
    return BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/zuno/planStatus/json"_s);
}

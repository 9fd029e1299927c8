/*
 * Keeps the fixed catalogue of storage plans (code, title, label, translation key, byte allowance)
 * and fetches the account's plan status from the backend. fetchPlanStatus awaits _post, which
 * posts an empty form to the plan-status endpoint and gives the "feedback" object only for a 200
 * answer whose JSON has "result" equal to "ok". fromJson then turns that map into a ZunoPlan,
 * keeping the struct's defaults where a field is missing. Every catalogue lookup goes through
 * rowOf, so a plan value outside the table reads as free.
 */
#include "services/zuno_service.h"

#include "models/json_read.h"
#include "services/app_config.h"
#include "services/base_api_service.h"

using namespace Qt::StringLiterals;

namespace {

// The catalogue, one row per plan; the first row (free) also stands for a plan out of range.
struct PlanRow
{
    ZunoStoragePlan plan;
    const char16_t *code;
    const char16_t *title;
    const char16_t *storageLabel;
    const char16_t *summaryKey;
    // Allowances are in powers of 1024: 104857600 is 100 × 1024 × 1024, the "100 MB" of the label,
    // and 10737418240 is 10 × 1024³ for "10 GB".
    qint64 storageBytes;
};

constexpr PlanRow planRows[] = {
    {ZunoStoragePlan::free, u"free", u"Free", u"100 MB", u"zunoPlanSummaryFree", 104857600},
    {ZunoStoragePlan::startup, u"startup", u"Startup", u"1 GB", u"zunoPlanSummaryStartup", 1073741824},
    {ZunoStoragePlan::retail, u"retail", u"Retail", u"10 GB", u"zunoPlanSummaryRetail", 10737418240},
    {ZunoStoragePlan::brand, u"brand", u"Brand", u"100 GB", u"zunoPlanSummaryBrand", 107374182400},
};

// A linear search over the four rows; a value not in the table, such as an integer cast to the
// enum, gets the free row.
const PlanRow &rowOf(ZunoStoragePlan plan)
{
    for (const PlanRow &row : planRows)
        if (row.plan == plan)
            return row;
    return planRows[0];
}

// Copies the static UTF-16 literal into a new QString.
QString text(const char16_t *literal)
{
    return QStringView(literal).toString();
}

} // namespace

ZunoPlan ZunoPlan::fromJson(const QVariantMap &json)
{
    ZunoPlan plan;
    // When "plan" has no text form the plan reads "free"; any text is kept as given, with no check
    // against the catalogue.
    plan.plan = JsonRead::textForm(json.value(u"plan"_s)).value_or(u"free"_s);

    // A whole number as it stands; anything else only through its text form, so a real such as
    // 1.5 (or 2048.0) falls back to the free allowance.
    const QVariant bytes = json.value(u"storage_bytes"_s);
    if (JsonRead::isInteger(bytes))
        plan.storageBytes = bytes.toLongLong();
    else
        plan.storageBytes = JsonRead::parseWholeNumber(JsonRead::textForm(bytes).value_or(QString())).value_or(plan.storageBytes);
    return plan;
}

namespace ZunoStoragePlans {

QString code(ZunoStoragePlan plan)
{
    return text(rowOf(plan).code);
}

QString title(ZunoStoragePlan plan)
{
    return text(rowOf(plan).title);
}

QString storageLabel(ZunoStoragePlan plan)
{
    return text(rowOf(plan).storageLabel);
}

QString summaryKey(ZunoStoragePlan plan)
{
    return text(rowOf(plan).summaryKey);
}

qint64 storageBytes(ZunoStoragePlan plan)
{
    return rowOf(plan).storageBytes;
}

QString fallbackPrice(ZunoStoragePlan)
{
    return u"—"_s;
}

std::optional<QString> productId(ZunoStoragePlan plan)
{
    // Free has no store product, so callers get none for it.
    if (plan == ZunoStoragePlan::free)
        return std::nullopt;
    // For example, retail gives "vantry_zuno_retail".
    return u"vantry_zuno_"_s + code(plan);
}

QList<ZunoStoragePlan> purchasable()
{
    return {ZunoStoragePlan::startup, ZunoStoragePlan::retail, ZunoStoragePlan::brand};
}

ZunoStoragePlan fromCode(const QString &code)
{
    // An exact comparison with each row's code, so "Retail" or " retail" falls through to free.
    for (const PlanRow &row : planRows)
        if (code == QStringView(row.code))
            return row.plan;
    return ZunoStoragePlan::free;
}

} // namespace ZunoStoragePlans

QString toString(ZunoStoragePlan plan)
{
    // For example, brand gives "ZunoStoragePlan.brand".
    return u"ZunoStoragePlan."_s + ZunoStoragePlans::code(plan);
}

QCoro::Task<std::optional<ZunoPlan>> ZunoService::fetchPlanStatus()
{
    const std::optional<QVariantMap> status = co_await _post();
    // A failed request gives none, not a default plan.
    if (!status)
        co_return std::nullopt;
    co_return ZunoPlan::fromJson(*status);
}

QCoro::Task<std::optional<QVariantMap>> ZunoService::_post()
{
    try {
        // The session headers alone tell the backend whose plan is asked for.
        const HttpResponse response = co_await BaseApiService::postRequest(_endpoint(), HttpForm{});
        // Only exactly 200 counts; any other status gives none without reading the body.
        if (response.statusCode != 200)
            co_return std::nullopt;
        const QVariant decoded = JsonRead::decodeTree(response.body);
        if (!JsonRead::isObject(decoded))
            co_return std::nullopt;
        const QVariantMap answer = decoded.toMap();
        // A missing "result" has no text form, which never equals "ok", so it also gives none.
        if (JsonRead::textForm(answer.value(u"result"_s)) != u"ok"_s)
            co_return std::nullopt;
        const QVariant feedback = answer.value(u"feedback"_s);
        // An ok answer whose feedback is not an object still succeeds with an empty map, which
        // fromJson turns into the default free plan of 104857600 bytes.
        co_return JsonRead::isObject(feedback) ? feedback.toMap() : QVariantMap();
    } catch (...) {
        // Time-out, transport failure, a "ko" answer or a body that is not JSON: no plan status.
    }
    // Reached only after the request or the decoding has thrown.
    co_return std::nullopt;
}

QUrl ZunoService::_endpoint()
{
    return BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/zuno/planStatus/json"_s);
}

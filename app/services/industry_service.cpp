/*
 * Loads the stored industry sector into the singleton, keeping it only when it is an integer from
 * 0 to 5.
 */
#include "services/industry_service.h"
#include "services/preferences_store.h"

using namespace Qt::StringLiterals;

IndustryService &IndustryService::instance()
{
    static IndustryService service;
    return service;
}

QCoro::Task<void> IndustryService::init()
{
    const std::optional<qint64> stored = PreferencesStore::instance().getInt(u"selected_industry_sector"_s);
    // A stored 6 or -1 clears the sector rather than being clamped into range.
    if (stored && *stored >= 0 && *stored <= 5)
        _sector = int(*stored);
    else
        _sector.reset();
    co_return;
}

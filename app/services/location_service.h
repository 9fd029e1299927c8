#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// A cached location fix.
struct LocationSnapshot
{
    double latitude = 0;
    double longitude = 0;
    QString locale; // already in the backend's form, such as "it_IT"
    std::optional<QString> country;
};

// The cached location (the "location_" preferences) and the backend's locale form. Nothing in this
// edition writes the cache.
class LocationService
{
public:
    // None when latitude, longitude or the time of the fix is missing. Throws RangeError for a time of
    // the fix outside the range of dates, and PreferencesException for a value of the wrong type.
    static QCoro::Task<std::optional<LocationSnapshot>> readCached();

    // "it" -> "it_IT", ("pt", "br") -> "pt_BR", "" or an unknown language -> "en_US".
    static QString toApiLocale(const QString &language, const std::optional<QString> &countryCode = std::nullopt);

    // A locale with "_" and at least 5 characters stays as it is (trimmed); anything else goes
    // through toApiLocale without a country; none or blank gives "en_US".
    static QString normalizeApiLocale(const std::optional<QString> &locale);
};

#pragma once

#include "localization/localization.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// The locale the app asks for, read once at start-up from the feed settings. None means: follow
// the system's language preferences.
class LocaleStore : public QObject
{
    Q_OBJECT

public:
    static LocaleStore &instance();

    std::optional<AppLocale> locale() const { return _locale; }

    // Reads the feed locale ("feed_locale"), parses it and keeps the result; notifies only when a
    // locale resulted. A failure to read the settings propagates to the caller.
    QCoro::Task<void> init();

    // A supported language with an optional two-letter country, or none for a missing, blank or
    // unsupported text ("de-at " -> de_AT, "es-419" -> es, "ko_KR" -> none).
    static std::optional<AppLocale> _parse(const std::optional<QString> &text);

Q_SIGNALS:
    void changed();

private:
    LocaleStore() = default;

    std::optional<AppLocale> _locale;
};

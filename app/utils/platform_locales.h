#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the platform says about the user's locales, as the feed helpers read it.
struct PlatformLocales
{
    QStringList preferredCountryCodes;  // of the preferred locales, in the platform's order; "" for one without
    QString currentCountryCode;         // of the current locale; "" without one
    std::optional<QString> localeName;  // such as "en_US"; none when it cannot be read

    // Read from the system now.
    static PlatformLocales system();
    // The system's, or what a test has set.
    static PlatformLocales current();
    // Tests only: answer with these until reset with none.
    static void setForTesting(std::optional<PlatformLocales> locales);

    // The region of a BCP 47 or POSIX-style name ("zh-Hans-CN" -> "CN", "pt_BR" -> "BR", "de" -> "").
    static QString regionOf(const QString &localeName);
};

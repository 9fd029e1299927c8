#pragma once

#include "models/profile.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// The signed-in user's profile, kept in memory and under "user_profile_data".
// Persists before it notifies.
class ProfileStore : public QObject
{
    Q_OBJECT

public:
    static ProfileStore &instance();

    // Loads the stored profile; a damaged one is reported on the debug console and left in place.
    QCoro::Task<void> init();
    QCoro::Task<void> setProfile(Profile profile);
    QCoro::Task<void> clear();

    const std::optional<Profile> &profile() const { return _profile; }

Q_SIGNALS:
    void changed();

private:
    ProfileStore() = default;

    std::optional<Profile> _profile;
};

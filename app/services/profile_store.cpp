/*
 * Keeps the signed-in user's profile in memory and mirrors it as JSON text under one key of the
 * preferences store. init() restores it at start, while setProfile() and clear() write or remove
 * the stored text before emitting changed(), so a listener finds the preferences file already
 * updated.
 */
#include "services/profile_store.h"
#include "models/errors.h"
#include "models/json_read.h"
#include "services/preferences_store.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
const QString kProfileData = u"user_profile_data"_s;
}

ProfileStore &ProfileStore::instance()
{
    static ProfileStore store;
    return store;
}

QCoro::Task<void> ProfileStore::init()
{
    auto &prefs = PreferencesStore::instance();
    try {
        const std::optional<QString> text = prefs.getString(kProfileData);
        // No stored profile leaves _profile empty and emits nothing.
        if (!text)
            co_return;
        const QVariant json = JsonRead::decodeTree(*text);
        if (!JsonRead::isObject(json))
            throw TypeError(u"the stored profile is not a JSON object"_s);
        _profile = Profile::fromJson(json.toMap());
    } catch (const std::exception &e) {
        // Left in place: the next successful fetch replaces it, sign-out removes it.
        qDebug().noquote() << u"Error decoding profile: "_s + QString::fromUtf8(e.what());
        co_return;
    }
    // Reached only after a successful decode; a failed one returns early without signalling.
    Q_EMIT changed();
}

QCoro::Task<void> ProfileStore::setProfile(Profile profile)
{
    _profile = profile;
    PreferencesStore::instance().setString(kProfileData, QString::fromUtf8(profile.toJsonText()));
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> ProfileStore::clear()
{
    _profile.reset();
    PreferencesStore::instance().remove(kProfileData);
    Q_EMIT changed();
    co_return;
}

/*
 * Keeps the process's flavour configuration in a static slot that is created on first access, and
 * turns flavours into strings.
 */
#include "flavors.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {
std::unique_ptr<FlavorConfig> &slot()
{
    static std::unique_ptr<FlavorConfig> config;
    return config;
}
} // namespace

QString toString(AppFlavor flavor)
{
    switch (flavor) {
    case AppFlavor::consumer: return u"AppFlavor.consumer"_s;
    case AppFlavor::zuno: return u"AppFlavor.zuno"_s;
    }
    // Reached only for a value outside the enum's members, which gives an empty string.
    return {};
}

const AppConfig::FirebaseOptions &FirebaseConfigs::zuno()
{
    static const AppConfig::FirebaseOptions options = AppConfig::firebaseOptions();
    return options;
}

void FlavorConfig::initialize(AppFlavor flavor, FlavorValues values)
{
    // Replaces any earlier configuration, and the earlier object is destroyed.
    slot() = std::make_unique<FlavorConfig>(FlavorConfig{flavor, std::move(values)});
}

const FlavorConfig &FlavorConfig::instance()
{
    if (!slot())
        throw FlavorConfigException(u"FlavorConfig not initialized"_s);
    return *slot();
}

bool FlavorConfig::isInitialized()
{
    return slot() != nullptr;
}

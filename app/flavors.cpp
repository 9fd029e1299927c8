#include "flavors.h"

#include <memory>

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
    case AppFlavor::consumer: return QStringLiteral("AppFlavor.consumer");
    case AppFlavor::zuno: return QStringLiteral("AppFlavor.zuno");
    }
    return {};
}

const AppConfig::FirebaseOptions &FirebaseConfigs::zuno()
{
    static const AppConfig::FirebaseOptions options = AppConfig::firebaseOptions();
    return options;
}

void FlavorConfig::initialize(AppFlavor flavor, FlavorValues values)
{
    slot() = std::make_unique<FlavorConfig>(FlavorConfig{flavor, std::move(values)});
}

const FlavorConfig &FlavorConfig::instance()
{
    if (!slot())
        throw FlavorConfigException(QStringLiteral("FlavorConfig not initialized"));
    return *slot();
}

bool FlavorConfig::isInitialized()
{
    return slot() != nullptr;
}

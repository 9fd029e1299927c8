#pragma once

#include "models/errors.h"

#include "services/app_config.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

enum class AppFlavor { consumer, zuno };

// "AppFlavor.zuno" and so on.
QString toString(AppFlavor flavor);

// The Firebase options per flavour; each is created on first use and then kept.
class FirebaseConfigs
{
public:
    static const AppConfig::FirebaseOptions &zuno();
};

// The per-flavour values, immutable once built.
struct FlavorValues
{
    QString appName;
    AppConfig::FirebaseOptions firebaseOptions;
    // Builds the screen a signed-in user lands on. A widget dies with its route, so every navigation
    // to the home screen asks for a new one (each appearance then starts with a fresh state).
    std::function<QWidget *()> home;
};

// Reading the configuration before main has stored one.
class FlavorConfigException : public AppError
{
public:
    using AppError::AppError;
};

// The flavour configuration of the process: set once by the entry point, never cleared.
class FlavorConfig
{
public:
    // Stores a new configuration, replacing any earlier one.
    static void initialize(AppFlavor flavor, FlavorValues values);

    // Throws FlavorConfigException("FlavorConfig not initialized") when none is stored.
    static const FlavorConfig &instance();

    // True once initialize has run; for readers that must not fail without a configuration.
    static bool isInitialized();

    AppFlavor flavor;
    FlavorValues values;
};

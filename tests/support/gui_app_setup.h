#pragma once

#include "flavors.h"
#include "widget_lookup.h"

#include <toolkit/icon.h>
#include <toolkit/theme.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <functional>
#include <utility>

// For tests and benchmarks that show the app's screens (they link the app's UI target).
namespace TestSupport {

// The application as a start prepares it, with animations off: the bundled fonts from the source
// tree (ZUNO_SOURCE_DIR), the icon font, the "assets:" images, and this edition's flavour with the
// given home screen.
inline void setUpZunoApplication(std::function<QWidget *()> home)
{
    tk::setAnimationsEnabled(false);
    const QString source = qEnvironmentVariable("ZUNO_SOURCE_DIR");
    tk::loadFontsFrom(source + QStringLiteral("/third_party/fonts"));
    tk::Icon::loadFont();
    QDir::addSearchPath(QStringLiteral("assets"), source + QStringLiteral("/app/assets"));
    FlavorValues values;
    values.appName = QStringLiteral("Vantry Zuno");
    values.firebaseOptions = FirebaseConfigs::zuno();
    values.home = std::move(home);
    FlavorConfig::initialize(AppFlavor::zuno, std::move(values));
}

} // namespace TestSupport

#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>

class QWidget;

struct AppSnackOptions
{
    std::optional<QColor> background;                  // none: the theme's snack-bar colour
    std::optional<std::chrono::milliseconds> duration; // none: 4 s for an error, else 3 s
    bool isError = false;
};

// Shows a floating snack bar on the messenger that encloses context, or through the
// application-wide one when there is none. Hides the bar on screen first. Never throws; without
// any messenger the message is dropped.
void showAppSnack(const QWidget *context, const QString &text, const AppSnackOptions &options = {});

// The same through the application-wide messenger (scaffoldMessengerKey).
void showGlobalSnack(const QString &text, const AppSnackOptions &options = {});

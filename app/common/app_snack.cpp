/*
 * Shows snack bars either on the messenger found from a widget or on the one attached to the
 * global key. Both paths end in one helper that fills in the toolkit's options.
 */
#include "common/app_snack.h"

#include "common/global_keys.h"

#include <toolkit/snack_bar.h>

using namespace std::chrono_literals;

namespace {

void _show(tk::SnackBarMessenger *messenger, const QString &text, std::optional<std::chrono::milliseconds> duration,
           std::optional<QColor> background, bool isError)
{
    tk::SnackBarOptions options;
    options.text = text;
    options.background = background;
    // An explicit duration wins. Without one, an error stays 4000 ms and any other message 3000
    // ms.
    options.duration = duration ? *duration : (isError ? 4000ms : 3000ms);
    // Only the bar on screen goes; queued ones stay.
    options.hideCurrent = true;
    messenger->show(options);
}

} // namespace

void showAppSnack(const QWidget *context, const QString &text, const AppSnackOptions &options)
{
    if (auto *messenger = tk::SnackBarMessenger::of(context))
        _show(messenger, text, options.duration, options.background, options.isError);
    else
        showGlobalSnack(text, options);
}

void showGlobalSnack(const QString &text, const AppSnackOptions &options)
{
    // currentState() is null while no messenger is attached, so the message is dropped.
    if (auto *messenger = scaffoldMessengerKey.currentState())
        _show(messenger, text, options.duration, options.background, options.isError);
}

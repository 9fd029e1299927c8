#pragma once

#include <QCoroTask>
#include <QUrl>

// Opens addresses through the URL launcher plug-in's channel.
class AppLaunchers
{
public:
    // Asks the system to open the point-of-sale app's store page in an external application.
    // The launcher's success flag is ignored; a failing launcher (no application can open the
    // address, no plug-in) reaches the caller as an exception.
    static QCoro::Task<void> launchVantryPos();

    // Opens an address in the user's default browser. True when the launcher opened it; false when
    // it answered that it could not; a failing launcher (no plug-in) reaches the caller as an exception.
    static QCoro::Task<bool> launchUrl(QUrl url);
};

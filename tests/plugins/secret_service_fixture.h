#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private D-Bus session bus for one test process, optionally with gnome-keyring's Secret Service
// on it. The bus has no service activation, so nothing but what the fixture starts can appear on
// it. Both daemons are children of the fixture and are stopped by their PID.
class SecretServiceFixture
{
public:
    ~SecretServiceFixture();

    // Starts the bus and points this process (DBUS_SESSION_BUS_ADDRESS) at it.
    bool startBus(QString *error);

    // Starts the keyring's secrets component with a fresh login keyring, unlocked, and waits until
    // it answers on the bus.
    bool startKeyring(QString *error);

    void stop();

private:
    QTemporaryDir _dir;
    QProcess _bus;
    QProcess _keyring;
    QString _address;
};

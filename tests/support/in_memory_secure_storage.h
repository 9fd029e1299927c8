#pragma once

#include <QHash>
#include <QString>

// The secure storage plug-in's side of "vantry/secure_storage", in memory. It answers a moment
// later from the event loop, as the keychain does, so callers must survive a real suspension.
namespace TestSupport {

// What the storage holds (key -> value); tests seed and read it directly.
QHash<QString, QString> &secureValues();

// Calls answered so far.
int secureStorageCalls();

// Puts the handler on the channel; what the storage holds stays.
void installSecureStorage();

// Takes the handler off: calls then fail with MissingPluginException.
void removeSecureStorage();

// While set, every write and delete fails with PlatformException "keyring locked"; reads still answer.
void failSecureChanges(bool fail);

} // namespace TestSupport

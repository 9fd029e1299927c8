#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Texts under keys in the platform's keychain, all under one service name. Every keychain failure
// is an engine::PlatformException; there is no fallback to a plain file. Values are never logged.
class KeychainStore
{
public:
    static QString serviceName();

    static QCoro::Task<void> write(QString key, QString value);
    static QCoro::Task<std::optional<QString>> read(QString key); // none when absent
    static QCoro::Task<void> remove(QString key);                  // an absent key is fine
    // Whether a value is stored under the key, without reading it where the platform allows.
    static QCoro::Task<bool> contains(QString key);
};

#pragma once

#include <protocol/channels.h>

#include <QCoroTask>
#include <QString>

#include <optional>

// The platform's secure key-value storage, reached over the secure-storage plug-in's channel.
// Failures come back as engine::PlatformException (or MissingPluginException without the plug-in).
namespace SecureStorage {

inline constexpr auto channelName = protocol::channels::secureStorage;

QCoro::Task<void> write(QString key, QString value);
QCoro::Task<std::optional<QString>> read(QString key);
QCoro::Task<void> remove(QString key);
// Whether a value is stored under the key; the value itself is not read.
QCoro::Task<bool> contains(QString key);

} // namespace SecureStorage

// A key whose text lives in the secure storage, never in the plain preferences. A value left in
// the preferences by an older build is moved into the secure storage the first time it is read.
namespace SecureEntry {

QCoro::Task<void> write(QString key, QString value);
QCoro::Task<std::optional<QString>> read(QString key);
QCoro::Task<void> remove(QString key);
QCoro::Task<bool> isPresent(QString key);

} // namespace SecureEntry

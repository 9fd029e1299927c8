#pragma once

// What the stand-in rclone tests share: the site they mount, what the stand-in recorded of its
// runs, a machine equipped with rclone and the user-mode file system, and the two platform records
// as a data column.

#include "mount_test_support.h"

#include <services/cloud_drive_service.h>
#include <services/mount_process.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(MountTest::FakeMachine::Kind)

namespace FakeMounts {

using namespace Qt::StringLiterals;
using MountTest::FakeMachine;

inline const QString token = u"plain-token-\u20ac-123"_s;

inline DriveCredentials site(const QString &pageId = u"42"_s, const QString &user = u"shop.example"_s,
                      const QString &secret = token)
{
    return DriveCredentials{pageId, u"http://127.0.0.1:9/dav/"_s, user, secret};
}

inline QList<QJsonObject> callsOf(const FakeMachine &machine, const QString &verb)
{
    QList<QJsonObject> found;
    for (const QJsonObject &call : machine.calls()) {
        if (call.value(u"arguments"_s).toArray().first().toString() == verb)
            found.append(call);
    }
    return found;
}

inline QStringList argumentsOf(const QJsonObject &call)
{
    QStringList list;
    for (const QJsonValue &v : call.value(u"arguments"_s).toArray())
        list.append(v.toString());
    return list;
}

inline qint64 pidOf(const QJsonObject &call)
{
    return qint64(call.value(u"pid"_s).toDouble());
}

// The configuration file's text as a mount found it when it started.
inline QString configOf(const QJsonObject &call)
{
    return call.value(u"config"_s).toString();
}

// How the stand-in's obscured form of a token ends: a test can tell which token a mount got.
inline QString markOf(const QString &secret)
{
    return u'-' + QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}

// The record of a site's running mount, as the secure storage holds it.
inline QJsonObject recordOf(const QString &pageId)
{
    return QJsonDocument::fromJson(TestSupport::secureValues().value(u"zuno_mount_"_s + pageId).toUtf8()).object();
}

// A machine with rclone and the user-mode file system in place.
inline void equip(FakeMachine &machine)
{
    machine.installRclone(machine.kind() == FakeMachine::Kind::Windows ? u"app/bin/rclone.exe"_s : u"pathbin/rclone"_s);
    machine.installFileSystemDriver();
}

// A change that changes nothing; a credentials source that gives these.
inline QCoro::Task<void> nothing()
{
    co_return;
}

inline QCoro::Task<DriveCredentials> given(DriveCredentials credentials)
{
    co_return credentials;
}

inline bool ended(qint64 pid)
{
    return QTest::qWaitFor([pid] { return !MountProcess::isRunning(pid); }, 10000);
}

inline void addKinds()
{
    QTest::addColumn<FakeMachine::Kind>("kind");
    QTest::newRow("windows") << FakeMachine::Kind::Windows;
    QTest::newRow("linux") << FakeMachine::Kind::Linux;
}

} // namespace FakeMounts

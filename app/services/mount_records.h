#pragma once

#include "services/rclone_control.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the app keeps of one running mount, so that a later run (or the same run, after a crash of
// its rclone) can reach it and stop it cleanly.
struct MountRecord
{
    qint64 pid = 0;     // 0 while rclone is being started
    qint64 started = 0; // when that process began (MountProcess::startTimeOf), so a reused id is not taken for it
    QString mountPoint;
    QString user;
    QString url;
    QString tokenHash;  // the token itself is never kept here
    QString cacheDir;   // rclone's cache folder of the site
    QString logFile;
    qint64 logStart = 0; // the log's size when this mount started: what it wrote lies after
    RcloneControl control;

    QJsonObject toJson() const;
    static MountRecord fromJson(const QJsonObject &json);
};

// The records as secure entries ("zuno_mount_" + page id), with an index of the page ids that
// have one ("zuno_mount_index"), since the secure storage cannot list its keys.
namespace MountRecords {

QString recordKey(const QString &pageId);
QString indexKey();

QCoro::Task<std::optional<MountRecord>> read(QString pageId);
// Writes the record, then puts the page id into the index.
QCoro::Task<void> write(QString pageId, MountRecord record);
// Removes the record and its page id from the index.
QCoro::Task<void> remove(QString pageId);
// The page ids of the index, in the order they were first recorded.
QCoro::Task<QStringList> pageIds();

} // namespace MountRecords

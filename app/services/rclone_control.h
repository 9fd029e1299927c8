#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <optional>

// The remote control of one running rclone mount: an HTTP endpoint on 127.0.0.1 with a user and
// password made for that mount alone. rclone takes them from its environment, never from its
// command line.
class RcloneControl
{
public:
    // A free port and fresh random credentials.
    static RcloneControl create();

    quint16 port() const { return _port; }
    const QString &user() const { return _user; }
    const QString &password() const { return _password; }
    bool isValid() const { return _port != 0 && !_user.isEmpty() && !_password.isEmpty(); }

    // RCLONE_RC, RCLONE_RC_ADDR, RCLONE_RC_USER, RCLONE_RC_PASS.
    void addTo(QProcessEnvironment &environment) const;

    QJsonObject toJson() const;
    static RcloneControl fromJson(const QJsonObject &json);

    // One command; none when rclone does not answer it in time, refuses the credentials, or fails.
    QCoro::Task<std::optional<QJsonObject>> call(QString command, std::chrono::milliseconds deadline = defaultDeadline) const;
    // The process id rclone reports for itself.
    QCoro::Task<std::optional<qint64>> pid() const;
    // What vfs/stats tells of the mount's cache.
    struct CacheStats
    {
        int uploads = 0;    // files waiting for their upload or being uploaded now
        QString metaFolder; // the folder of the cache's file records; "" when rclone names none
    };
    QCoro::Task<std::optional<CacheStats>> cacheStats() const;
    // Files waiting for their upload or being uploaded now.
    QCoro::Task<std::optional<int>> pendingUploads() const;
    // Asks rclone to end; true when it took the request.
    QCoro::Task<bool> quit() const;

    static constexpr std::chrono::milliseconds defaultDeadline{3000};

private:
    quint16 _port = 0;
    QString _user;
    QString _password;
};

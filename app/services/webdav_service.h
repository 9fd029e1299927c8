#pragma once

#include "services/webdav_exception.h"
#include "services/webdav_file_version.h"
#include "services/webdav_item.h"
#include "services/webdav_quota.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QObject;
class UploadSource;

// The app's one WebDAV client: the connection of the moment (one site at a time), kept across
// restarts, and the listing and file operations on it. Every request goes out on an HTTP client of
// its own, follows no redirect, is never retried and is never logged.
class WebDAVService
{
public:
    static constexpr std::chrono::milliseconds defaultConnectTimeout{15000};
    static constexpr std::chrono::milliseconds defaultQuotaTimeout{10000};

    static WebDAVService &instance();

    WebDAVService(const WebDAVService &) = delete;
    WebDAVService &operator=(const WebDAVService &) = delete;

    // The connection: all none before init and after logout. host ends with "/" once connect set it.
    const std::optional<QString> &host() const { return _host; }
    const std::optional<QString> &username() const { return _username; }
    const std::optional<QString> &token() const { return _token; }
    const std::optional<QString> &pageId() const { return _pageId; }
    const std::optional<QString> &label() const { return _label; }
    bool isConnected() const { return _host && _username && _token; }
    // "sites/<user>/", or none without a user.
    std::optional<QString> remotePath() const;

    // Restores the saved connection untested and removes the legacy sandbox keys.
    QCoro::Task<void> init();
    // Forgets the connection and removes its keys.
    QCoro::Task<void> logout();
    // Tests the credentials (depth-0 PROPFIND, 15 s) and only then adopts and saves them.
    // Throws WebDAVException and then leaves the previous connection as it was.
    QCoro::Task<bool> connect(QString url, QString username, QString token, QString label, QString pageId);
    // The rule connect holds an address to (https, plain http to this machine only: the token
    // travels with every request); throws its WebDAVException for any other.
    static void checkAddress(const QString &address);
    // The entries of one folder in the server's order. Throws WebDAVException, or WebDAVParseError
    // for an answer that cannot be read; never a partial list.
    QCoro::Task<QList<WebDAVItem>> listItems(QString path);

    // Never fails: every failure gives none.
    QCoro::Task<std::optional<WebDAVQuota>> fetchQuota();
    // Completes when the server accepted the delete or the entry was already gone.
    QCoro::Task<void> deleteItem(QString path);
    // The file's bytes, or none when the server has no such file.
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString path);
    struct Download
    {
        std::optional<QByteArray> bytes; // none: the server has no such file
        WebDAVFileVersion version;       // what the server named of the file's version
    };
    // downloadFile with the file's version, asked for first. maxBytes >= 0: a larger file fails with
    // WebDAVTooLarge before its bytes pile up, and a body announced within it lands in one block of
    // its size. stopWith: once it is destroyed the download stops and fails with WebDAVCancelled.
    QCoro::Task<Download> downloadVersioned(QString path, qint64 maxBytes = -1, QObject *stopWith = nullptr);
    // Writes bytes as folder/name, replacing a file of that name. With expected: only while the
    // server still has that version of the file, else WebDAVConflict and nothing is written; such
    // a save, like every download, fails once nothing moves for the inactivity limit.
    QCoro::Task<void> uploadFile(QString folder, QString name, QByteArray bytes,
                                 std::optional<WebDAVFileVersion> expected = std::nullopt);
    // The same, streamed from a local file as it is read (kept by the caller until this completes):
    // memory stays flat whatever its size. A file that changed meanwhile is never reported as
    // uploaded: "The file changed while it was uploading."
    QCoro::Task<void> uploadFile(QString folder, QString name, UploadSource &source);
    // Creates parent/name; a folder that already exists (405, or Apache's redirect to the name with
    // "/") counts as success.
    QCoro::Task<void> createFolder(QString parent, QString name);

    static bool isHidden(const QString &name);
    // True for the read-only documentation folder "/vantry" and everything under it (case-sensitive).
    static bool isReadOnlyPath(const QString &path);

    // Request building, shared by every operation (public so that tests can pin them down).
    static QString _basicAuth(const QString &user, const QString &password);
    QUrl _resolve(const QString &path) const;

    // Tests only: shorter deadlines for the credential test and the quota query.
    void setTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::milliseconds quota);
    std::chrono::milliseconds connectTimeout() const { return _connectTimeout; }
    std::chrono::milliseconds quotaTimeout() const { return _quotaTimeout; }

private:
    WebDAVService() = default;

    void _requireConnection() const;
    static void _requireWritable(const QString &path);
    // The guards of an upload, then its URL.
    QUrl _uploadTarget(QString folder, const QString &name) const;
    QByteArray _authHeaders() const; // the value of the one header, "Authorization"

    std::optional<QString> _host;
    std::optional<QString> _username;
    std::optional<QString> _token;
    std::optional<QString> _pageId;
    std::optional<QString> _label;
    std::chrono::milliseconds _connectTimeout = defaultConnectTimeout;
    std::chrono::milliseconds _quotaTimeout = defaultQuotaTimeout;
};

#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

// A new drive token: 24 random bytes in URL-safe Base64 (32 characters).
QString newDriveToken();

// What the backend keeps of a token: its SHA-1, the form rclone's htpasswd reader takes as "{SHA}".
QByteArray driveTokenDigest(const QString &token);
// Whether the bytes presented as a token have this digest; the comparison takes the same time
// wherever the digests differ.
bool isDriveToken(QByteArrayView presented, const QByteArray &digest);

// A host name fit to be a WebDAV user and a site address: lower-case letters, digits, "-" and ".",
// labels of 1 to 63 characters that neither begin nor end with "-", at most 253 in all.
bool isValidDomain(const QString &domain);

} // namespace devserver

#pragma once

#include "models/errors.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The failure of every WebDAVService operation; its text form is the message alone, written for the user.
class WebDAVException : public AppError
{
public:
    using AppError::AppError;
};

// A save refused because the file on the server is no longer the version that was opened.
class WebDAVConflict : public WebDAVException
{
public:
    WebDAVConflict() : WebDAVException(QStringLiteral("The file changed on the Cloud Drive after it was opened.")) {}
};

// A download refused because the file is larger than the caller can take.
class WebDAVTooLarge : public WebDAVException
{
public:
    WebDAVTooLarge() : WebDAVException(QStringLiteral("The file is too large to open here.")) {}
};

// A transfer that its caller stopped before it was done.
class WebDAVCancelled : public WebDAVException
{
public:
    WebDAVCancelled() : WebDAVException(QStringLiteral("The transfer was stopped.")) {}
};

// An answer that cannot be read (not UTF-8, not well-formed XML, a broken percent-escape in an href).
// Deliberately not a WebDAVException: the server spoke, but not in a form we understand.
class WebDAVParseError : public AppError
{
public:
    using AppError::AppError;
};

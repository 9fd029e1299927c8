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

// An answer that cannot be read (not UTF-8, not well-formed XML, a broken percent-escape in an href).
// Deliberately not a WebDAVException: the server spoke, but not in a form we understand.
class WebDAVParseError : public AppError
{
public:
    using AppError::AppError;
};

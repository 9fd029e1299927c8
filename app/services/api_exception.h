#pragma once

#include "models/errors.h"

#include <QByteArray>
#include <QString>

#include <exception>

// A refusal of the backend. Its text form is the message alone: screens show it as it is and
// callers search it for markers such as "needs_domain".
class ApiException : public AppError
{
public:
    explicit ApiException(QString message = QStringLiteral("An error occurred")) : AppError(std::move(message)) {}
};

// The text form of any failure of this code base: its message (every exception here keeps
// what() equal to its message).
inline QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

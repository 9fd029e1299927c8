#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure whose text form (what(), toString()) is its message alone. Every failure of the app's own
// code derives from it.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}

    const QString &message() const { return _message; }
    QString toString() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// Failures of the record readers and local stores.
class ModelError : public AppError
{
public:
    using AppError::AppError;
};

// A value of a type that a reader cannot accept (e.g. a page's "staff" that is not a list of texts).
class TypeError : public ModelError
{
public:
    using ModelError::ModelError;
};

// A text that is not valid JSON.
class FormatError : public ModelError
{
public:
    using ModelError::ModelError;
};

// A stored index outside the range it must lie in.
class RangeError : public ModelError
{
public:
    using ModelError::ModelError;
};

#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of the console's failures. `text()` is what a screen shows for a caught failure.
class AppException : public std::exception {
public:
    explicit AppException(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& message() const { return message_; }
    virtual QString text() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// The HTTP layer could not complete a request (name resolution, connection, transfer).
class NetworkException : public AppException {
public:
    using AppException::AppException;
    QString text() const override { return QStringLiteral("Network error: ") + message(); }
};

// A reply body that is not the JSON shape the caller expects.
class FormatException : public AppException {
public:
    using AppException::AppException;
    QString text() const override { return QStringLiteral("Unexpected reply: ") + message(); }
};

// A general failure whose text conversion puts "Exception: " in front of its message.
class GeneralException : public AppException {
public:
    using AppException::AppException;
    QString text() const override { return QStringLiteral("Exception: ") + message(); }
};

// The text a screen shows for any caught failure.
QString errorText(const std::exception_ptr& e);

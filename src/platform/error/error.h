#pragma once

#include <QString>

#include <exception>

namespace vormeld {

// Base of every error the application raises or carries. `text()` is what a
// screen shows after its own prefix; `what()` is the same text for code that only
// knows std::exception.
class Error : public std::exception
{
public:
    virtual QString text() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// An error raised by the application's own code. Its text reads
// "Exception: " followed by the message, the way the product shows such errors.
class AppException : public Error
{
public:
    explicit AppException(QString message) : m_message(std::move(message)) {}
    QString message() const { return m_message; }
    QString text() const override { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

// The text of any caught error: Error::text(), else std::exception::what().
QString errorText(const std::exception &error);
QString errorText(const std::exception_ptr &error);

} // namespace vormeld

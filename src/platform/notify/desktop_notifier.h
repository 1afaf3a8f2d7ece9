#pragma once

#include "platform/error/error.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace vormeld {

// A notification could not be set up or shown. The text names the cause (the
// bus's or the server's own message), never the notification's content.
class NotificationError : public Error
{
public:
    explicit NotificationError(QString text) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }

private:
    QString m_text;
};

// The desktop's notification toasts. Title and body are plain text: nothing in
// them is read as markup. On Linux this is DbusDesktopNotifier; on Windows the
// application provides a notifier over the system tray's message (which needs
// QtWidgets and so lives above this layer).
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;

    // Arguments are taken by value: the tasks outlive the caller's temporaries.

    // Sets the notifier up for the application. May be called again after a
    // failure. Throws NotificationError when no notification service is reachable.
    virtual QCoro::Task<> initialize(QString appName) = 0;

    // Shows a notification. A second show with the same id replaces the first one
    // while it is still on screen. Throws NotificationError when the notifier is not
    // set up or the desktop refuses the notification.
    virtual QCoro::Task<> show(QString id, QString title, QString body) = 0;
};

// Records what it is asked to do; for tests of the services above it.
class InMemoryDesktopNotifier final : public DesktopNotifier
{
public:
    struct Notification
    {
        QString id;
        QString title;
        QString body;
        bool operator==(const Notification &) const = default;
    };

    QCoro::Task<> initialize(QString appName) override
    {
        m_initializeCalls.append(appName);
        if (m_initializeFailure)
            throw NotificationError(*m_initializeFailure);
        m_appName = appName;
        co_return;
    }

    QCoro::Task<> show(QString id, QString title, QString body) override
    {
        if (!m_appName)
            throw NotificationError(QStringLiteral("Desktop notifications are not set up"));
        if (m_showFailure)
            throw NotificationError(*m_showFailure);
        m_shown.append({std::move(id), std::move(title), std::move(body)});
        co_return;
    }

    // A failure text makes the next calls throw it; std::nullopt lets them succeed.
    void setInitializeFailure(std::optional<QString> text) { m_initializeFailure = std::move(text); }
    void setShowFailure(std::optional<QString> text) { m_showFailure = std::move(text); }

    // Every app name initialize was called with, failed calls included.
    const QStringList &initializeCalls() const { return m_initializeCalls; }
    // The app name of the last successful initialize.
    std::optional<QString> appName() const { return m_appName; }
    // Every notification shown, oldest first.
    const QList<Notification> &shown() const { return m_shown; }

private:
    std::optional<QString> m_initializeFailure;
    std::optional<QString> m_showFailure;
    std::optional<QString> m_appName;
    QStringList m_initializeCalls;
    QList<Notification> m_shown;
};

} // namespace vormeld

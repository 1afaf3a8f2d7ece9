#pragma once

#include "data/core_providers.h"
#include "platform/async/clock.h"
#include "platform/state/providers.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace vormeld {

class DesktopNotifier;

// The application's desktop notifications: the notice of a new customer message
// and the reminders of schedule entries and invoice due dates. Reminders are
// in-memory timers on the injected Clock, one per identifier ("appt_<entry id>",
// "inv_<invoice id>"); they live as long as the service and are not restored at
// the next start.
//
// Every public operation first sets the notifier up when that has not succeeded
// yet, and the next operation tries again after a failure. A failed set-up
// reaches the caller of initialize and of the new-message notice; reminders are
// set and cancelled without a notifier all the same, and a reminder that fires
// while the desktop cannot show it is handed to reminderNotShown (the window's
// message bar shows it). The missing service is logged once.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    NotificationService(DesktopNotifier &notifier, Clock &clock, QObject *parent = nullptr);
    ~NotificationService() override;

    // Sets the desktop notifier up as "Vormeld AI" once; afterwards does nothing.
    // Throws the notifier's NotificationError when that fails.
    QCoro::Task<> initialize();

    // Shows "New message from <name>" at once under "msg_<conversation id>"; an
    // empty text shows "You have a new message".
    QCoro::Task<> showNewMessageNotification(QString conversationId, QString customerName, QString messageText);

    // Reminds `minutesBefore` minutes before `startTime` under "appt_<entry id>",
    // titled with the entry's title. Replaces the entry's earlier reminder, also
    // when the new moment has already passed (then nothing is left pending).
    QCoro::Task<> scheduleAppointmentReminder(QString entryId, QDateTime startTime, QString customerName,
                                              int minutesBefore, QString entryTitle);
    QCoro::Task<> cancelReminder(QString entryId);

    // Reminds at 09:00 local time on the day before `dueDate` under
    // "inv_<invoice id>"; replaces the invoice's earlier reminder like above.
    QCoro::Task<> scheduleInvoiceDueReminder(QString invoiceId, QString invoiceNumber, QString customerName,
                                             QDate dueDate);
    QCoro::Task<> cancelInvoiceReminder(QString invoiceId);
    // Drops every pending reminder (the account they were set for is gone).
    void cancelAll() { m_timers.clear(); }
    bool hasPendingReminders() const { return !m_timers.empty(); }

Q_SIGNALS:
    // A reminder came due and the desktop could not show it.
    void reminderNotShown(const QString &title, const QString &body);

private:
    // initialize(), with a failure logged (once) instead of thrown: reminders
    // do not need the notifier until they fire.
    QCoro::Task<> _setUpForReminders();
    QCoro::Task<> _fireReminder(QString id, QString title, QString body);
    void _logMissingNotifier(const QString &reason);
    // Replaces the timer of `id`; a moment in the past leaves none.
    void _scheduleWindows(const QString &id, const QString &title, const QString &body, const QDateTime &moment);
    void _cancelWindowsTimer(const QString &id);
    QCoro::Task<> _showWindows(QString id, QString title, QString body);

    DesktopNotifier &m_notifier;
    Clock &m_clock;
    bool m_initialized = false;
    bool m_missingLogged = false;
    std::map<QString, std::unique_ptr<ClockTimer>> m_timers;
};

// One service per container, over the container's notifier and clock.
inline const auto notificationServiceProvider = Provider<std::shared_ptr<NotificationService>>([](Ref &ref) {
    return std::make_shared<NotificationService>(*ref.read(desktopNotifierProvider), *ref.read(clockProvider));
});

} // namespace vormeld

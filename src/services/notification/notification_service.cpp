/*
 * Shows desktop notices at once or when a timer comes due. A new message goes through initialize
 * straight to _showWindows. A reminder is stored by _scheduleWindows as a timer in m_timers; when
 * that fires, _fireReminder tries the desktop and falls back to the reminderNotShown signal. The
 * operations are coroutines that may outlive the service, so each takes a QPointer before its
 * first wait and checks it before touching a member again.
 */
#include "services/notification/notification_service.h"

#include "platform/async/fire_and_forget.h"
#include "platform/format/date_format.h"
#include "platform/notify/desktop_notifier.h"

#include <QDebug>
#include <QPointer>
#include <QTime>

namespace vormeld {

namespace {

// The prefixes keep the two kinds apart in the one timer map: an entry and an invoice that both
// have the id "7" become "appt_7" and "inv_7", so neither replaces the other.
const QString appointmentPrefix = QStringLiteral("appt_");
const QString invoicePrefix = QStringLiteral("inv_");

} // namespace

NotificationService::NotificationService(DesktopNotifier &notifier, Clock &clock, QObject *parent)
    : QObject(parent), m_notifier(notifier), m_clock(clock)
{
}

NotificationService::~NotificationService() = default;

QCoro::Task<> NotificationService::initialize()
{
    if (m_initialized)
        co_return;
    QPointer self = this;
    co_await m_notifier.initialize(QStringLiteral("Vormeld AI"));
    if (!self)
        co_return;
    // Reached only when the set-up did not throw, so after a failure the flag stays false.
    m_initialized = true;
}

QCoro::Task<> NotificationService::showNewMessageNotification(QString conversationId, QString customerName,
                                                              QString messageText)
{
    QPointer self = this;
    co_await initialize();
    if (!self)
        co_return;
    // Bound first: g++ 12 destroys a temporary of a co_await's arguments twice,
    // which releases the shared text while the D-Bus message still holds it.
    const QString id = QStringLiteral("msg_") + conversationId;
    const QString title = QStringLiteral("New message from ") + customerName;
    const QString body = messageText.isEmpty() ? QStringLiteral("You have a new message") : messageText;
    co_await _showWindows(id, title, body);
}

QCoro::Task<> NotificationService::scheduleAppointmentReminder(QString entryId, QDateTime startTime,
                                                               QString customerName, int minutesBefore,
                                                               QString entryTitle)
{
    QPointer self = this;
    co_await _setUpForReminders();
    if (!self)
        co_return;
    // 45 minutes reads "45min" and 120 reads "2h"; 60 is the first value shown in hours.
    const QString lead = minutesBefore < 60 ? QString::number(minutesBefore) + QStringLiteral("min")
                                            : QString::number(minutesBefore / 60) + QStringLiteral("h");
    // A start at 14:00 with 30 minutes gives 13:30. The factor is widened to 64 bits before the
    // multiplication, so a large lead time cannot overflow int.
    _scheduleWindows(appointmentPrefix + entryId, entryTitle,
                     QStringLiteral("Appointment with ") + customerName + QStringLiteral(" in ") + lead,
                     startTime.addSecs(-60 * qint64(minutesBefore)));
}

QCoro::Task<> NotificationService::cancelReminder(QString entryId)
{
    QPointer self = this;
    co_await _setUpForReminders();
    if (!self)
        co_return;
    _cancelWindowsTimer(appointmentPrefix + entryId);
}

QCoro::Task<> NotificationService::scheduleInvoiceDueReminder(QString invoiceId, QString invoiceNumber,
                                                              QString customerName, QDate dueDate)
{
    QPointer self = this;
    co_await _setUpForReminders();
    if (!self)
        co_return;
    // An invoice due on 15 March reminds on 14 March at 09:00, which is why the texts can say
    // "tomorrow" outright.
    _scheduleWindows(invoicePrefix + invoiceId, QStringLiteral("Invoice due tomorrow"),
                     invoiceNumber + QStringLiteral(" for ") + customerName + QStringLiteral(" is due tomorrow"),
                     localDateTime(dueDate.addDays(-1), QTime(9, 0)));
}

QCoro::Task<> NotificationService::cancelInvoiceReminder(QString invoiceId)
{
    QPointer self = this;
    co_await _setUpForReminders();
    if (!self)
        co_return;
    _cancelWindowsTimer(invoicePrefix + invoiceId);
}

// Saving a record again always drops its earlier reminder first: when the new
// moment has passed, the old one belongs to a time the record no longer has.
void NotificationService::_scheduleWindows(const QString &id, const QString &title, const QString &body,
                                           const QDateTime &moment)
{
    _cancelWindowsTimer(id);
    // An invalid moment, such as one reckoned from an invalid start time, is treated like a past
    // one. A moment equal to now still gets a timer.
    if (!moment.isValid() || moment < m_clock.now())
        return;
    // The clock re-arms waits longer than a single system timer can hold.
    m_timers[id] = m_clock.callAt(moment, [this, id, title, body] {
        // The order matters. Erasing the map entry destroys the callback together with its
        // captured id and texts, so the task must have taken its copies before that, and
        // afterwards only the local `shown` may be used.
        auto shown = _fireReminder(id, title, body); // holds its own copies
        m_timers.erase(id);                         // destroys this call's handle, which the clock allows
        fireAndForget(std::move(shown), QStringLiteral("NotificationService: reminder"));
    });
}

void NotificationService::_cancelWindowsTimer(const QString &id)
{
    // An id without a timer is no error; erase then does nothing.
    m_timers.erase(id);
}

QCoro::Task<> NotificationService::_setUpForReminders()
{
    QPointer self = this;
    try {
        co_await initialize();
    } catch (const NotificationError &error) {
        if (self)
            _logMissingNotifier(error.text());
    }
}

QCoro::Task<> NotificationService::_fireReminder(QString id, QString title, QString body)
{
    QPointer self = this;
    try {
        // Tried again here because the set-up may have failed when the reminder was scheduled. A
        // failure ends in the signal and is not rethrown, unlike a refusal by _showWindows below.
        co_await initialize();
    } catch (const NotificationError &error) {
        if (!self)
            co_return;
        _logMissingNotifier(error.text());
        Q_EMIT reminderNotShown(title, body);
        co_return;
    }
    if (!self)
        co_return;
    try {
        co_await _showWindows(id, title, body);
    } catch (const NotificationError &) {
        // The service is there but refused it: the user still gets the
        // reminder, and the refusal reaches the log through the caller's guard.
        if (self)
            Q_EMIT reminderNotShown(title, body);
        throw;
    }
}

void NotificationService::_logMissingNotifier(const QString &reason)
{
    // The flag is not reset, so later failures stay out of the log even if their reason differs.
    if (m_missingLogged)
        return;
    m_missingLogged = true;
    qWarning().noquote() << QStringLiteral("Reminders show in the application's window: ") + reason;
}

QCoro::Task<> NotificationService::_showWindows(QString id, QString title, QString body)
{
    // Hands back the notifier's own task, so its errors reach whoever awaits this one.
    return m_notifier.show(std::move(id), std::move(title), std::move(body));
}

} // namespace vormeld

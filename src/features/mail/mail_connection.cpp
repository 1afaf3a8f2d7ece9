/*
 * Keeps the connection state in step with the user's row in one backend table. The constructor
 * starts a first read and then subscribes to auth events, which start further reads or reset the
 * state. Reads, connects and disconnects may overlap, so two counters decide whose answer counts:
 * m_checks drops all but the newest read, and m_changes drops a row that was read across a connect
 * or disconnect. After an await the notifier tests gone() before it touches its own members.
 */
#include "features/mail/mail_connection.h"

#include "data/repositories/signed_in_user.h"
#include "features/mail/mail_calls.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"

namespace vormeld {

namespace {

QCoro::Task<std::optional<Row>> fetchConnectionRow(BackendClient &client, QString table, QString userId)
{
    // The query is a named local, so it lives in the coroutine frame until the reply has arrived;
    // the table name and user id are held there by value too and do not need the notifier to
    // survive the wait.
    const QueryBuilder query = client.from(table).select(QStringLiteral("email_address")).eq(QStringLiteral("user_id"), userId);
    co_return co_await query.maybeSingle();
}

QCoro::Task<> deleteConnectionRows(BackendClient &client, QString table, QString userId)
{
    const QueryBuilder query = client.from(table).remove().eq(QStringLiteral("user_id"), userId);
    co_await query.execute();
}

} // namespace

MailConnectionState MailConnectionState::copyWith(const Changes &changes) const
{
    MailConnectionState next = *this;
    next.isConnected = changes.isConnected.value_or(isConnected);
    next.isLoading = changes.isLoading.value_or(isLoading);
    // The outer optional says whether the field was given: left out, the address stays; given as
    // nullopt, it is cleared. A row without an address therefore replaces an earlier one with
    // none.
    next.connectedEmail = changes.connectedEmail.value_or(connectedEmail);
    next.error = changes.error;
    next.isChecking = changes.isChecking.value_or(isChecking);
    next.checkFailed = changes.checkFailed.value_or(checkFailed);
    return next;
}

MailConnectionNotifier::MailConnectionNotifier(BackendClient &client, QString table)
    : StateNotifier(MailConnectionState()), m_client(&client), m_table(std::move(table))
{
    fireAndForget(_checkExistingConnection(), QStringLiteral("Checking the mail connection"));
    _listenToAuthChanges();
}

void MailConnectionNotifier::_listenToAuthChanges()
{
    m_authEvents = client().auth().onAuthStateChange().listen([this](const AuthState &auth) {
        if (isDisposed())
            return;
        switch (auth.event) {
        case AuthChangeEvent::SignedOut:
            setState(MailConnectionState());
            break;
        case AuthChangeEvent::SignedIn:
        case AuthChangeEvent::TokenRefreshed:
            fireAndForget(_checkExistingConnection(), QStringLiteral("Checking the mail connection"));
            break;
        default:
            break;
        }
    });
}

BackendClient &MailConnectionNotifier::client() const
{
    if (!m_client)
        throw NetworkError::clientClosed();
    return *m_client;
}

QCoro::Task<std::optional<Row>> MailConnectionNotifier::fetchRow(QString userId) const
{
    return fetchConnectionRow(client(), m_table, std::move(userId));
}

QCoro::Task<> MailConnectionNotifier::_checkExistingConnection()
{
    // The QPointer turns null if the holder is deleted during the await. That is why gone(self)
    // stands first in the tests below: m_checks may be read only while the object still exists.
    QPointer<MailConnectionNotifier> self = this;
    if (!m_client)
        co_return;
    const std::optional<QString> userId = signedInUserId(*m_client);
    if (!userId)
        co_return;
    // Both counters are noted before the await and compared after it. If m_changes was 0 here and
    // a connect raised it to 1 meanwhile, the row is ignored; if a second check raised m_checks
    // from 1 to 2, the first one writes nothing at all.
    const int changes = m_changes;
    const int check = ++m_checks;
    // The error of a connect or disconnect stays shown while the row is read.
    setState(state().copyWith({.error = state().error, .isChecking = true}));
    try {
        QCoro::Task<std::optional<Row>> fetching = fetchRow(*userId);
        const std::optional<Row> row = co_await std::move(fetching);
        // A check started later answers for the row as it is now; replies
        // may come in any order.
        if (gone(self) || check != m_checks)
            co_return;
        // The row may be older than the connect or disconnect that ran meanwhile, so only the
        // checking flags are settled and the connection fields stay.
        if (changes != m_changes) {
            setState(state().copyWith({.error = state().error, .isChecking = false, .checkFailed = false}));
            co_return;
        }
        // Without a row, the whole state is reset only if it said connected; otherwise the copy
        // keeps the error already shown.
        if (row)
            setState(state().copyWith({.isConnected = true, .connectedEmail = mail_detail::emailAddressOf(*row),
                                       .error = state().error, .isChecking = false, .checkFailed = false}));
        else if (state().isConnected)
            setState(MailConnectionState());
        else
            setState(state().copyWith({.error = state().error, .isChecking = false, .checkFailed = false}));
    } catch (const std::exception &) {
        // The connection stands; the next sign-in or token refresh checks again.
        if (!gone(self) && check == m_checks)
            setState(state().copyWith({.error = state().error, .isChecking = false, .checkFailed = true}));
    }
}

QCoro::Task<> MailConnectionNotifier::disconnect()
{
    QPointer<MailConnectionNotifier> self = this;
    // Makes checks already under way discard their row, and this holds even if the delete fails
    // afterwards.
    ++m_changes;
    setState(state().copyWith({.isLoading = true}));
    const QString table = m_table;
    try {
        BackendClient &client = this->client();
        if (const std::optional<QString> userId = signedInUserId(client))
            co_await deleteConnectionRows(client, table, *userId);
        if (gone(self))
            co_return;
        ++m_changes; // also drops a check that started while the delete ran
        setState(MailConnectionState());
    } catch (const std::exception &error) {
        if (!gone(self))
            fail(error);
    }
}

void MailConnectionNotifier::succeed(std::optional<QString> address)
{
    // A check begun before this point can no longer overwrite the address set here. The copy names
    // no error, so an earlier one disappears.
    ++m_changes;
    setState(state().copyWith({.isConnected = true, .isLoading = false, .connectedEmail = std::move(address)}));
}

void MailConnectionNotifier::fail(const std::exception &error)
{
    setState(state().copyWith({.isLoading = false, .error = errorText(error)}));
}

} // namespace vormeld

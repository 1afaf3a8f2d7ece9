#include "features/mail/mailboxes.h"

#include "features/mail/mail_calls.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace vormeld {

namespace {

const QString inboxLabel = QStringLiteral("INBOX");

QList<QVariantMap> threadsOf(const QVariantMap &reply)
{
    QList<QVariantMap> threads;
    for (const QVariant &item : reply.value(QStringLiteral("threads")).toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            threads << item.toMap();
    }
    return threads;
}

// A later page is taken by position, so a mail that arrived meanwhile moves
// rows already shown onto it: those rows are dropped rather than shown twice.
QList<QVariantMap> appendNew(QList<QVariantMap> shown, const QList<QVariantMap> &loaded)
{
    const QString idKey = QStringLiteral("id");
    QSet<QString> ids;
    for (const QVariantMap &thread : std::as_const(shown))
        ids.insert(thread.value(idKey).toString());
    for (const QVariantMap &thread : loaded) {
        const QString id = thread.value(idKey).toString();
        if (id.isEmpty() || !ids.contains(id))
            shown << thread;
    }
    return shown;
}

} // namespace

bool isUnread(const QVariantMap &thread)
{
    const QVariant unread = thread.value(QStringLiteral("unread"));
    return unread.typeId() == QMetaType::Bool && unread.toBool();
}

int countUnread(const QList<QVariantMap> &threads)
{
    return int(std::count_if(threads.begin(), threads.end(), isUnread));
}

void MailboxList::apply(const Changes &changes)
{
    threads = changes.threads.value_or(threads);
    isLoading = changes.isLoading.value_or(isLoading);
    isLoadingMore = changes.isLoadingMore.value_or(isLoadingMore);
    hasMore = changes.hasMore.value_or(hasMore);
    error = changes.error;
}

template<typename S>
MailboxNotifier<S>::MailboxNotifier(BackendClient &client, Functions functions, QString S::*position)
    : StateNotifier<S>(S()), m_client(client), m_functions(std::move(functions)), m_position(position)
{
}

template<typename S>
QCoro::Task<> MailboxNotifier<S>::switchTo(QString position)
{
    if (position == this->state().*m_position)
        co_return;
    S next = this->state().copyWith(typename S::Changes{.threads = QList<QVariantMap>(), .hasMore = true});
    next.*m_position = position;
    this->setState(next);
    co_await refresh();
}

template<typename S>
QCoro::Task<> MailboxNotifier<S>::_load(bool reset)
{
    using Changes = typename S::Changes;
    QPointer<MailboxNotifier> self = this;
    const S &current = this->state();
    // No further page while a first one is on its way: it would follow the list
    // that the first page is about to replace.
    if (!reset && (current.isLoading || current.isLoadingMore || !current.hasMore))
        co_return;
    const quint64 generation = reset ? ++m_generation : m_generation;
    this->setState(current.copyWith(reset ? Changes{.isLoading = true} : Changes{.isLoadingMore = true}));
    const JsonObjectBuilder body = pageRequest(reset);
    BackendClient &client = m_client;
    const QString function = m_functions.page;
    auto superseded = [&self, generation] {
        return !self || self->isDisposed() || self->m_generation != generation;
    };
    try {
        const FunctionResponse reply = co_await mail_detail::invoke(client, function, body);
        if (superseded())
            co_return;
        mail_detail::expectOk(reply, QStringLiteral("Failed to fetch emails"));
        const QVariantMap page = mail_detail::objectOf(reply);
        const QList<QVariantMap> loaded = threadsOf(page);
        S next = this->state().copyWith(Changes{.threads = reset ? loaded : appendNew(this->state().threads, loaded),
                                                .isLoading = false,
                                                .isLoadingMore = false});
        this->setState(withPage(std::move(next), page, reset));
    } catch (const std::exception &error) {
        if (!superseded())
            this->setState(this->state().copyWith(Changes{.isLoading = false, .isLoadingMore = false, .error = errorText(error)}));
    }
}

template<typename S>
QCoro::Task<> MailboxNotifier<S>::markAsRead(QString key)
{
    const QList<QVariantMap> &threads = this->state().threads;
    const auto found = std::find_if(threads.begin(), threads.end(),
                                    [&](const QVariantMap &thread) { return matches(thread, key); });
    if (found == threads.end() || !isUnread(*found))
        co_return;
    QList<QVariantMap> marked;
    for (QVariantMap thread : threads) {
        if (matches(thread, key))
            thread.insert(QStringLiteral("unread"), false);
        marked << thread;
    }
    this->setState(this->state().copyWith(typename S::Changes{.threads = marked}));

    BackendClient &client = m_client;
    const Functions functions = m_functions;
    const JsonObjectBuilder body{{functions.markKey, key}};
    try {
        co_await mail_detail::invoke(client, functions.markRead, body, false);
    } catch (const std::exception &error) {
        qWarning().noquote() << functions.markFailure + errorText(error);
    }
}

template class MailboxNotifier<GmailMailboxState>;
template class MailboxNotifier<DomainMailboxState>;

GmailMailboxNotifier::GmailMailboxNotifier(BackendClient &client)
    : MailboxNotifier(client,
                      {QStringLiteral("gmail_fetch_inbox"), QStringLiteral("gmail_mark_read"), QStringLiteral("threadId"),
                       QStringLiteral("markAsRead error: ")},
                      &GmailMailboxState::label)
{
    fireAndForget(refresh(), QStringLiteral("Loading the Gmail mailbox"));
}

QCoro::Task<> GmailMailboxNotifier::setLabel(QString label)
{
    // Another label's pages start without a token, also when its first page fails.
    if (label != state().label)
        m_pageToken.reset();
    return switchTo(std::move(label));
}

JsonObjectBuilder GmailMailboxNotifier::pageRequest(bool reset)
{
    JsonObjectBuilder body{{QStringLiteral("label"), state().label}};
    // A first page goes without the token; the token of the list still shown is
    // kept until the new page arrives, so that after a failed refresh the next
    // page follows that list instead of repeating its first page.
    if (m_pageToken && !reset)
        body.set(QStringLiteral("pageToken"), *m_pageToken);
    return body;
}

GmailMailboxState GmailMailboxNotifier::withPage(GmailMailboxState next, const QVariantMap &reply, bool)
{
    m_pageToken = mail_detail::textOf(reply, QStringLiteral("nextPageToken"));
    if (m_pageToken && m_pageToken->isEmpty())
        m_pageToken.reset();
    next.hasMore = m_pageToken.has_value();
    return next;
}

bool GmailMailboxNotifier::matches(const QVariantMap &thread, const QString &threadId) const
{
    return thread.value(QStringLiteral("id")).toString() == threadId;
}

DomainMailboxNotifier::DomainMailboxNotifier(BackendClient &client)
    : MailboxNotifier(client,
                      {QStringLiteral("mail_imap_fetch"), QStringLiteral("mail_imap_mark_read"), QStringLiteral("uid"),
                       QStringLiteral("domain markAsRead error: ")},
                      &DomainMailboxState::folder)
{
    fireAndForget(refresh(), QStringLiteral("Loading the domain mailbox"));
}

QCoro::Task<> DomainMailboxNotifier::setFolder(QString folder)
{
    return switchTo(std::move(folder));
}

JsonObjectBuilder DomainMailboxNotifier::pageRequest(bool reset)
{
    JsonObjectBuilder body{{QStringLiteral("page"), reset ? 1 : state().page + 1},
                           {QStringLiteral("mailbox"), state().folder}};
    // A further page follows the oldest message listed (that names its uid),
    // so that a message deleted or arriving meanwhile skips or repeats none.
    if (!reset) {
        const QList<QVariantMap> &threads = state().threads;
        for (auto it = threads.crbegin(); it != threads.crend(); ++it) {
            const QVariant uid = it->value(QStringLiteral("uid"));
            if (uid.isValid() && !uid.isNull()) {
                body.set(QStringLiteral("beforeUid"), uid.toString());
                break;
            }
        }
    }
    return body;
}

DomainMailboxState DomainMailboxNotifier::withPage(DomainMailboxState next, const QVariantMap &reply, bool reset)
{
    const QVariant hasMore = reply.value(QStringLiteral("hasMore"));
    next.hasMore = hasMore.typeId() == QMetaType::Bool && hasMore.toBool();
    next.page = reset ? 1 : next.page + 1;
    return next;
}

bool DomainMailboxNotifier::matches(const QVariantMap &thread, const QString &key) const
{
    // A row is named by its uid (a number or a text) or by its id, which may
    // differ from it: the page hands over whichever the row gave.
    const QVariant uid = thread.value(QStringLiteral("uid"));
    if (uid.isValid() && !uid.isNull() && uid.toString() == key)
        return true;
    return thread.value(QStringLiteral("id")).toString() == key;
}

namespace mail_detail {

namespace {

QCoro::Task<QVariantMap> fetchOne(BackendClient &client, QString function, QString key, QString id, QString fallback)
{
    const JsonObjectBuilder body{{key, id}};
    const FunctionResponse reply = co_await invoke(client, function, body);
    expectOk(reply, fallback);
    co_return objectOf(reply);
}

} // namespace

QCoro::Task<QVariantMap> fetchGmailThread(BackendClient &client, QString threadId)
{
    return fetchOne(client, QStringLiteral("gmail_fetch_thread"), QStringLiteral("threadId"), std::move(threadId),
                    QStringLiteral("Failed to fetch thread"));
}

QCoro::Task<QVariantMap> fetchDomainMessage(BackendClient &client, QString uid)
{
    return fetchOne(client, QStringLiteral("mail_imap_thread"), QStringLiteral("uid"), std::move(uid),
                    QStringLiteral("Failed to fetch email"));
}

QCoro::Task<QList<QVariantMap>> fetchGmailInbox(BackendClient &client)
{
    const QString function = QStringLiteral("gmail_fetch_inbox");
    const JsonObjectBuilder body{{QStringLiteral("label"), inboxLabel}};
    const FunctionResponse reply = co_await invoke(client, function, body);
    if (reply.status != 200)
        throw AppException(QStringLiteral("Failed to fetch inbox"));
    co_return threadsOf(objectOf(reply));
}

QCoro::Task<int> gmailUnreadCount(Ref &ref)
{
    if (!ref.watch(gmailConnectionProvider).isConnected)
        return ready(0);
    const GmailMailboxState mailbox = ref.watch(gmailMailboxProvider);
    if (mailbox.label == inboxLabel && !mailbox.threads.isEmpty())
        return ready(countUnread(mailbox.threads));
    // Rebuilt when the page arrives.
    const AsyncValue<QList<QVariantMap>> inbox = ref.watch(gmailInboxProvider);
    return ready(inbox.hasError() ? 0 : countUnread(inbox.valueOr({})));
}

int totalUnreadMail(Ref &ref)
{
    int total = 0;
    if (ref.watch(gmailConnectionProvider).isConnected) {
        const GmailMailboxState mailbox = ref.watch(gmailMailboxProvider);
        if (mailbox.label == inboxLabel && !mailbox.threads.isEmpty()) {
            total += countUnread(mailbox.threads);
        } else {
            const AsyncValue<int> gmail = ref.watch(gmailUnreadCountProvider);
            total += gmail.hasError() ? 0 : gmail.valueOr(0);
        }
    }
    if (ref.watch(domainMailConnectionProvider).isConnected) {
        const DomainMailboxState mailbox = ref.watch(domainMailboxProvider);
        if (mailbox.folder == inboxLabel)
            total += countUnread(mailbox.threads);
    }
    return total;
}

bool unreadMailKnown(Ref &ref)
{
    // Until a check has said whether an account is connected, nothing is known
    // of its mail; a connected one keeps its count while it is checked again.
    for (const MailConnectionState &connection :
         {ref.watch(gmailConnectionProvider), ref.watch(domainMailConnectionProvider)}) {
        if (!connection.isConnected && (connection.isChecking || connection.checkFailed))
            return false;
    }
    if (ref.watch(gmailConnectionProvider).isConnected) {
        const GmailMailboxState mailbox = ref.watch(gmailMailboxProvider);
        if (mailbox.label != inboxLabel || mailbox.threads.isEmpty()) {
            // What gmailUnreadCount counts then: the inbox's first page.
            const AsyncValue<QList<QVariantMap>> inbox = ref.watch(gmailInboxProvider);
            if (!inbox.hasValue() || inbox.hasError())
                return false;
        }
    }
    if (ref.watch(domainMailConnectionProvider).isConnected) {
        const DomainMailboxState mailbox = ref.watch(domainMailboxProvider);
        if (mailbox.folder == inboxLabel && (mailbox.isLoading || mailbox.error))
            return false;
    }
    return true;
}

} // namespace mail_detail

} // namespace vormeld

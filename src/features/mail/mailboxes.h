#pragma once

#include "features/mail/domain_mail_connection.h"
#include "features/mail/gmail_connection.h"
#include "platform/state/async_value.h"

#include <QList>
#include <QVariantMap>

namespace vormeld {

// A thread is a map as the backend sends it: `id`, `from`, `subject`,
// `snippet`, `date`, `messageCount`, `unread`, and for own-domain mail `uid`,
// `source` ("domain") and `mailbox` ("Sent" in the sent folder).

// `unread` is true (a missing or non-boolean value counts as read).
bool isUnread(const QVariantMap &thread);
int countUnread(const QList<QVariantMap> &threads);

// The labels and folders the mail page offers, in its order.
struct GmailLabel
{
    QString id; // sent to the mailbox; empty: every message
    QString name;
};
inline const QList<GmailLabel> gmailLabels{
    {QStringLiteral("INBOX"), QStringLiteral("Inbox")},
    {QStringLiteral("SPAM"), QStringLiteral("Spam")},
    {QString(), QStringLiteral("All Mail")},
};

struct DomainMailFolder
{
    QString id; // sent to the mailbox
    QString name;
    QString icon; // "inbox" or "send"
};
inline const QList<DomainMailFolder> domainMailFolders{
    {QStringLiteral("INBOX"), QStringLiteral("Inbox"), QStringLiteral("inbox")},
    {QStringLiteral("Sent"), QStringLiteral("Sent"), QStringLiteral("send")},
};

// What both mailboxes hold: the listed threads and how their loading stands.
struct MailboxList
{
    QList<QVariantMap> threads;
    bool isLoading = true;      // the first page is on its way
    bool isLoadingMore = false; // a further page is on its way
    bool hasMore = true;
    std::optional<QString> error;

    // Fields not given keep their values, except `error`, which every change
    // replaces (a change that gives none clears it).
    struct Changes
    {
        std::optional<QList<QVariantMap>> threads;
        std::optional<bool> isLoading;
        std::optional<bool> isLoadingMore;
        std::optional<bool> hasMore;
        std::optional<QString> error;
    };
    bool operator==(const MailboxList &) const = default;

protected:
    // `copy` with `changes` made: each state's copyWith.
    template<typename S>
    static S changed(S copy, const Changes &changes)
    {
        copy.apply(changes);
        return copy;
    }

private:
    void apply(const Changes &changes);
};

// The Gmail mailbox: the list of one label.
struct GmailMailboxState : MailboxList
{
    QString label = QStringLiteral("INBOX"); // a label id; empty: every message

    GmailMailboxState copyWith(const Changes &changes) const { return changed(*this, changes); }
    bool operator==(const GmailMailboxState &) const = default;
};

// The own-domain mailbox: the list of one folder, loaded up to `page`.
struct DomainMailboxState : MailboxList
{
    int page = 1;
    QString folder = QStringLiteral("INBOX");

    DomainMailboxState copyWith(const Changes &changes) const { return changed(*this, changes); }
    bool operator==(const DomainMailboxState &) const = default;
};

// The pages of one mailbox. The first load starts at creation. Each load
// carries a generation: a refresh or a label or folder switch supersedes every
// request still under way, and a superseded reply is dropped. A further page
// is asked for only while no page is loading and more exist. Made anew for each
// user and account (see gmailAccountProvider), so a list never outlives the
// account it came from. Failures are stored as the client's text, or
// "Exception: " and the reply's `error` (else "Failed to fetch emails") for a
// 2xx status other than 200.
template<typename S>
class MailboxNotifier : public QObject, public StateNotifier<S>
{
public:
    // The next page; nothing while a page is loading or when there is no more.
    QCoro::Task<> loadMore() { return _load(false); }
    // The first page again.
    QCoro::Task<> refresh() { return _load(true); }
    // Marks the listed thread of `key` read at once, then tells the backend
    // (without a session refresh); nothing when it is not listed as unread. A
    // failing call is only logged; the thread stays marked.
    QCoro::Task<> markAsRead(QString key);

protected:
    struct Functions
    {
        QString page;
        QString markRead;
        QString markKey;
        QString markFailure; // the log line's prefix
    };
    // `position`: the state's label or folder.
    MailboxNotifier(BackendClient &client, Functions functions, QString S::*position);

    QCoro::Task<> _load(bool reset);
    // Another label or folder: an empty list, then its first page. The one
    // shown now does nothing.
    QCoro::Task<> switchTo(QString position);
    // The body of a page request, built when the request starts.
    virtual JsonObjectBuilder pageRequest(bool reset) = 0;
    // `next` (the loaded threads in place, the loading flags off) completed from `reply`.
    virtual S withPage(S next, const QVariantMap &reply, bool reset) = 0;
    // The one rule that both finds and marks the thread of `key`.
    virtual bool matches(const QVariantMap &thread, const QString &key) const = 0;

    BackendClient &m_client;

private:
    const Functions m_functions;
    QString S::*const m_position;
    quint64 m_generation = 0;
};

class GmailMailboxNotifier final : public MailboxNotifier<GmailMailboxState>
{
public:
    explicit GmailMailboxNotifier(BackendClient &client);

    // Another label: an empty list, then its first page. The label shown now does nothing.
    QCoro::Task<> setLabel(QString label);

private:
    JsonObjectBuilder pageRequest(bool reset) override;
    GmailMailboxState withPage(GmailMailboxState next, const QVariantMap &reply, bool reset) override;
    bool matches(const QVariantMap &thread, const QString &threadId) const override;

    std::optional<QString> m_pageToken;
};

class DomainMailboxNotifier final : public MailboxNotifier<DomainMailboxState>
{
public:
    explicit DomainMailboxNotifier(BackendClient &client);

    // Another folder: an empty list, then its first page. The folder shown now does nothing.
    QCoro::Task<> setFolder(QString folder);

private:
    JsonObjectBuilder pageRequest(bool reset) override;
    DomainMailboxState withPage(DomainMailboxState next, const QVariantMap &reply, bool reset) override;
    // Its `uid` in text form; its `id` when it has no `uid`.
    bool matches(const QVariantMap &thread, const QString &uid) const override;
};

inline const auto gmailMailboxProvider = StateNotifierProvider<GmailMailboxNotifier>([](Ref &ref) {
    ref.watch(gmailAccountProvider);
    return std::make_unique<GmailMailboxNotifier>(*ref.read(backendClientProvider));
});

inline const auto domainMailboxProvider = StateNotifierProvider<DomainMailboxNotifier>([](Ref &ref) {
    ref.watch(domainMailAccountProvider);
    return std::make_unique<DomainMailboxNotifier>(*ref.read(backendClientProvider));
});

namespace mail_detail {
QCoro::Task<QVariantMap> fetchGmailThread(BackendClient &client, QString threadId);
QCoro::Task<QVariantMap> fetchDomainMessage(BackendClient &client, QString uid);
QCoro::Task<QList<QVariantMap>> fetchGmailInbox(BackendClient &client);
QCoro::Task<int> gmailUnreadCount(Ref &ref);
int totalUnreadMail(Ref &ref);
bool unreadMailKnown(Ref &ref);
} // namespace mail_detail

// The reply of gmail_fetch_thread (read for `messages`); a 2xx status other
// than 200 fails with the reply's `error`, else "Failed to fetch thread".
inline const auto gmailThreadProvider = FutureProvider<QVariantMap>::family<QString>(
    [](Ref &ref, const QString &threadId) {
        ref.watch(gmailAccountProvider);
        return mail_detail::fetchGmailThread(*ref.read(backendClientProvider), threadId);
    },
    Lifetime::AutoDispose);

// The reply of mail_imap_thread for one message; else "Failed to fetch email".
inline const auto domainMailThreadProvider = FutureProvider<QVariantMap>::family<QString>(
    [](Ref &ref, const QString &uid) {
        ref.watch(domainMailAccountProvider);
        return mail_detail::fetchDomainMessage(*ref.read(backendClientProvider), uid);
    },
    Lifetime::AutoDispose);

// The first page of the Gmail inbox; a 2xx status other than 200 fails with
// "Failed to fetch inbox".
inline const auto gmailInboxProvider = FutureProvider<QList<QVariantMap>>(
    [](Ref &ref) {
        ref.watch(gmailAccountProvider);
        return mail_detail::fetchGmailInbox(*ref.read(backendClientProvider));
    },
    Lifetime::AutoDispose);

// Unread Gmail inbox threads: 0 while not connected; the listed ones while the
// mailbox shows a non-empty inbox, else those of gmailInboxProvider's page
// (0 until it arrives, and when it fails).
inline const auto gmailUnreadCountProvider = FutureProvider<int>(&mail_detail::gmailUnreadCount, Lifetime::AutoDispose);

// Unread mail of both connected mailboxes, over the loaded pages only: Gmail's
// as gmailUnreadCountProvider counts it, the own-domain inbox's listed threads
// (nothing while another folder is shown).
inline const auto totalUnreadMailProvider = Provider<int>(&mail_detail::totalUnreadMail, Lifetime::AutoDispose);

// Whether totalUnreadMailProvider is a count that was read: false while a
// connected inbox it counts is still loading or failed to load, when its 0
// says nothing.
inline const auto unreadMailKnownProvider = Provider<bool>(&mail_detail::unreadMailKnown, Lifetime::AutoDispose);

} // namespace vormeld

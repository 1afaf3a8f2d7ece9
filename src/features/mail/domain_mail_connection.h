#pragma once

#include "features/mail/mail_connection.h"

namespace vormeld {

// The IMAP and SMTP servers of one mail domain.
struct MailServerSettings
{
    QString imapHost;
    int imapPort = 993;
    bool imapSecure = true;
    QString smtpHost;
    int smtpPort = 465;
    bool smtpSecure = true;

    bool operator==(const MailServerSettings &) const = default;
};

// The servers of the domain behind the last "@" of `email` (the whole text
// without one), lower-cased: the published servers of the big consumer mail
// domains, else "mail." and the domain for both, ports 993 and 465, secure.
MailServerSettings detectMailSettings(const QString &email);

// What the connect sheet collects. An absent host is detected from the address.
struct DomainMailConnectRequest
{
    QString displayName;
    QString email;
    std::optional<QString> imapHost;
    int imapPort = 993;
    QString password;
    std::optional<QString> smtpHost;
    int smtpPort = 465;
};

// The own-domain mailbox of the signed-in user (table domain_mail_accounts).
class DomainMailConnectionNotifier final : public MailConnectionNotifier
{
public:
    explicit DomainMailConnectionNotifier(BackendClient &client);

    // Hands the mailbox to domain_mail_connect, which tests the credentials and
    // stores them on the backend. The given hosts (else the detected ones) and
    // the given ports are sent; the secure flags always come from detection.
    // The password is passed on once and not kept. A status other than 200
    // stores the reply's `error`, or "Exception: Failed to connect. Check your
    // credentials."; a connected mailbox stays connected on failure.
    QCoro::Task<> connect(DomainMailConnectRequest request);
};

inline const auto domainMailConnectionProvider = StateNotifierProvider<DomainMailConnectionNotifier>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return std::make_unique<DomainMailConnectionNotifier>(*ref.read(backendClientProvider));
});

inline const auto domainMailAccountProvider = Provider<MailAccount>([](Ref &ref) {
    return MailAccount::of(ref.watch(mailUserIdProvider), ref.watch(domainMailConnectionProvider));
});

} // namespace vormeld

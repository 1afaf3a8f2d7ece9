/*
 * Links a mailbox on an IMAP and SMTP host to the signed-in user. The connect call refreshes the
 * session, works out the servers from the address, sends one request to the backend and leaves the
 * outcome as state for the screens that watch it. After each wait it checks that the notifier
 * still exists, since a change of user disposes it.
 */
#include "features/mail/domain_mail_connection.h"

#include "data/repositories/signed_in_user.h"
#include "features/mail/mail_calls.h"
#include "platform/error/error.h"

#include <QHash>

#include <utility>

namespace vormeld {

MailServerSettings detectMailSettings(const QString &email)
{
    // Built once, on the first call. The keys have to be lower case because the lookup text is.
    static const QHash<QString, MailServerSettings> known{
        {"gmail.com", {"imap.gmail.com", 993, true, "smtp.gmail.com", 465, true}},
        {"outlook.com", {"outlook.office365.com", 993, true, "smtp.office365.com", 587, true}},
        {"hotmail.com", {"outlook.office365.com", 993, true, "smtp.office365.com", 587, true}},
        {"yahoo.com", {"imap.mail.yahoo.com", 993, true, "smtp.mail.yahoo.com", 465, true}},
        {"icloud.com", {"imap.mail.me.com", 993, true, "smtp.mail.me.com", 587, true}},
        {"zoho.com", {"imap.zoho.com", 993, true, "smtp.zoho.com", 465, true}},
    };
    const QString domain = email.mid(email.lastIndexOf(u'@') + 1).toLower();
    if (const auto it = known.constFind(domain); it != known.constEnd())
        return *it;
    const QString host = QStringLiteral("mail.") + domain;
    return {host, 993, true, host, 465, true};
}

DomainMailConnectionNotifier::DomainMailConnectionNotifier(BackendClient &client)
    : MailConnectionNotifier(client, QStringLiteral("domain_mail_accounts"))
{
}

QCoro::Task<> DomainMailConnectionNotifier::connect(DomainMailConnectRequest request)
{
    // Lives in the coroutine's frame, so it can still be asked after a wait during which this
    // object was destroyed.
    QPointer<MailConnectionNotifier> self = this;
    setState(state().copyWith({.isLoading = true}));
    try {
        BackendClient &client = this->client(); // checked by gone() after every wait
        co_await client.auth().refreshSession();
        if (gone(self))
            co_return;
        if (!signedInUserId(client))
            throw AppException(QStringLiteral("Not signed in."));
        // Detection runs even when both hosts are given, because the two secure flags are taken
        // from it.
        const MailServerSettings detected = detectMailSettings(request.email);
        // The password moves into the body, which the call consumes: nothing
        // holds it once the call has returned.
        JsonObjectBuilder body{
            {QStringLiteral("email"), request.email},
            {QStringLiteral("password"), std::exchange(request.password, QString())},
            {QStringLiteral("displayName"), request.displayName},
            {QStringLiteral("imapHost"), request.imapHost.value_or(detected.imapHost)},
            {QStringLiteral("imapPort"), request.imapPort},
            {QStringLiteral("imapSecure"), detected.imapSecure},
            {QStringLiteral("smtpHost"), request.smtpHost.value_or(detected.smtpHost)},
            {QStringLiteral("smtpPort"), request.smtpPort},
            {QStringLiteral("smtpSecure"), detected.smtpSecure},
        };
        const QString function = QStringLiteral("domain_mail_connect");
        const FunctionResponse reply = co_await mail_detail::invoke(client, function, std::move(body), false);
        if (gone(self))
            co_return;
        // Throws on a failed reply, so succeed is reached only for an accepted mailbox; the catch
        // below turns the exception into the stored error.
        mail_detail::expectOk(reply, QStringLiteral("Failed to connect. Check your credentials."));
        succeed(request.email);
    } catch (const std::exception &error) {
        if (!gone(self))
            fail(error);
    }
}

} // namespace vormeld

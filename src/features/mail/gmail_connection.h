#pragma once

#include "features/mail/mail_connection.h"

#include <QUrl>

#include <chrono>

namespace vormeld {

// How the application signs in to Google for Gmail: the OAuth client id issued
// for it and the redirect address, the backend function gmail_oauth_callback.
// The client secret belongs to the backend and never reaches the application.
struct GmailOAuthSettings
{
    QString clientId;
    QUrl redirectUri;

    // The backend's own callback address, without a client id.
    static GmailOAuthSettings forBackend(const QUrl &backendUrl);
    // GOOGLE_CLIENT_ID and GMAIL_OAUTH_REDIRECT_URI of the start-up environment
    // file; a missing or unusable redirect address is the backend's own. A file
    // that cannot be loaded gives forBackend (the start routine reports it).
    static GmailOAuthSettings fromEnvFile(const QString &envFilePath, const QUrl &backendUrl);

    bool operator==(const GmailOAuthSettings &) const = default;
};

// Set at the root by the start routine; tests set their own.
inline const auto gmailOAuthSettingsProvider = Provider<GmailOAuthSettings>(
    [](Ref &ref) { return GmailOAuthSettings::forBackend(ref.read(backendClientProvider)->config().url); });

// Google's consent page for `settings` and the backend-issued `state`.
QUrl gmailSignInUrl(const GmailOAuthSettings &settings, const QString &state);

// The Gmail account of the signed-in user (table gmail_tokens).
class GmailConnectionNotifier final : public MailConnectionNotifier
{
public:
    static constexpr int maxPolls = 300;
    static constexpr std::chrono::seconds pollInterval{1};

    // The clock, launcher and sign-in settings are read from `container` at
    // each connect.
    GmailConnectionNotifier(BackendClient &client, ProviderContainer &container);

    // Signs in through the browser: refreshes the session, asks the backend for
    // a sign-in state bound to this user (gmail_oauth_state), opens Google's
    // consent page, then looks for the user's row once a second, at most
    // maxPolls times. Completes connected, or with the failure's text in
    // `error` ("Exception: Not signed in.", "Exception: Could not open the
    // browser. Please try again.", "Exception: Connection timed out. ..."). A
    // sign-out or another user's sign-in abandons it: nothing more is written.
    QCoro::Task<> connect();

private:
    ProviderContainer &m_container;
};

inline const auto gmailConnectionProvider = StateNotifierProvider<GmailConnectionNotifier>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return std::make_unique<GmailConnectionNotifier>(*ref.read(backendClientProvider), ref.container());
});

inline const auto gmailAccountProvider = Provider<MailAccount>([](Ref &ref) {
    return MailAccount::of(ref.watch(mailUserIdProvider), ref.watch(gmailConnectionProvider));
});

} // namespace vormeld

/*
 * Signs the user in to Gmail through the system browser and waits for the backend to store the
 * result. The application never handles the authorization code: Google sends the browser to the
 * redirect address with it, and connect learns of success only by polling for the user's row. The
 * settings supply the client id and that address, the backend supplies the state, and
 * gmailSignInUrl joins the three into the page to open.
 */
#include "features/mail/gmail_connection.h"

#include "data/repositories/signed_in_user.h"
#include "features/mail/mail_calls.h"
#include "platform/envfile/env_file.h"
#include "platform/error/error.h"
#include "platform/launcher/url_launcher.h"

namespace vormeld {

namespace {

const QString clientIdKey = QStringLiteral("GOOGLE_CLIENT_ID");
const QString redirectKey = QStringLiteral("GMAIL_OAUTH_REDIRECT_URI");

// The backend-issued value that names this user and this sign-in to the callback.
QCoro::Task<QString> requestSignInState(BackendClient &client)
{
    const QString function = QStringLiteral("gmail_oauth_state");
    const QString fallback = QStringLiteral("Could not start the Gmail sign-in. Please try again.");
    const JsonObjectBuilder noBody;
    // The session was refreshed just before.
    const FunctionResponse reply = co_await mail_detail::invoke(client, function, noBody, false);
    mail_detail::expectOk(reply, fallback);
    const std::optional<QString> state = mail_detail::textOf(mail_detail::objectOf(reply), QStringLiteral("state"));
    // A reply can be accepted and still carry no state. Going on would open a consent page whose
    // callback could not be matched to a user.
    if (!state || state->isEmpty())
        throw AppException(fallback);
    co_return QString(*state);
}

} // namespace

GmailOAuthSettings GmailOAuthSettings::forBackend(const QUrl &backendUrl)
{
    QUrl callback = backendUrl;
    QString path = callback.path();
    // Trailing slashes go first so that the join has exactly one: "/base/" becomes
    // "/base/functions/v1/gmail_oauth_callback", and a bare "/" becomes empty before the join.
    while (path.endsWith(u'/'))
        path.chop(1);
    callback.setPath(path + QStringLiteral("/functions/v1/gmail_oauth_callback"));
    return {QString(), callback};
}

GmailOAuthSettings GmailOAuthSettings::fromEnvFile(const QString &envFilePath, const QUrl &backendUrl)
{
    GmailOAuthSettings settings = forBackend(backendUrl);
    QHash<QString, QString> values;
    try {
        values = EnvFile::load(envFilePath);
    } catch (const EnvFileError &) {
        return settings;
    }
    // A missing key gives an empty id, which connect refuses before it opens the browser.
    settings.clientId = values.value(clientIdKey);
    if (const QUrl redirect(values.value(redirectKey)); isWebUrl(redirect))
        settings.redirectUri = redirect;
    return settings;
}

QUrl gmailSignInUrl(const GmailOAuthSettings &settings, const QString &state)
{
    // Offline access asks Google for a refresh token, and the forced consent makes it issue one
    // again when the user has signed in before.
    const QList<std::pair<QString, QString>> parameters{
        {QStringLiteral("client_id"), settings.clientId},
        {QStringLiteral("redirect_uri"), settings.redirectUri.toString(QUrl::FullyEncoded)},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("email profile https://www.googleapis.com/auth/gmail.modify")},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
        {QStringLiteral("state"), state},
    };
    // Each value is percent-encoded here, a space to %20 and a "+" to %2B, so the finished text
    // can be handed to setQuery in strict mode without being reinterpreted.
    QByteArray query;
    for (const auto &[key, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += key.toLatin1() + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

GmailConnectionNotifier::GmailConnectionNotifier(BackendClient &client, ProviderContainer &container)
    : MailConnectionNotifier(client, QStringLiteral("gmail_tokens")), m_container(container)
{
}

QCoro::Task<> GmailConnectionNotifier::connect()
{
    QPointer<MailConnectionNotifier> self = this;
    setState(state().copyWith({.isLoading = true}));
    // The container outlives every holder in it.
    ProviderContainer &container = m_container;
    try {
        BackendClient &client = this->client(); // checked by gone() after every wait
        co_await client.auth().refreshSession();
        if (gone(self))
            co_return;
        // Taken before the polling starts, so each lookup asks for the user who began the sign-in.
        const std::optional<QString> userId = signedInUserId(client);
        if (!userId)
            throw AppException(QStringLiteral("Not signed in."));
        const GmailOAuthSettings settings = container.read(gmailOAuthSettingsProvider);
        if (settings.clientId.isEmpty())
            throw AppException(QStringLiteral("Gmail sign-in is not set up for this application."));

        const QString oauthState = co_await requestSignInState(client);
        if (gone(self))
            co_return;
        if (!container.read(urlLauncherProvider)->open(gmailSignInUrl(settings, oauthState)))
            throw AppException(QStringLiteral("Could not open the browser. Please try again."));

        Clock &clock = *container.read(clockProvider);
        // The delay comes before the lookup: the first look is a second after the browser opens,
        // the last after at least 300 seconds, so the limit is five minutes plus the time the
        // lookups take.
        for (int poll = 0; poll < maxPolls; ++poll) {
            co_await clock.delay(pollInterval);
            // Disposed also when the user signed out or another user signed in.
            if (gone(self))
                co_return;
            const std::optional<Row> row = co_await fetchRow(*userId);
            if (gone(self))
                co_return;
            if (row) {
                succeed(mail_detail::emailAddressOf(*row));
                co_return;
            }
        }
        throw AppException(
            QStringLiteral("Connection timed out. Please complete the sign-in in your browser and try again."));
    } catch (const std::exception &error) {
        // An exception thrown by a lookup also lands here and ends the polling.
        if (!gone(self))
            fail(error);
    }
}

} // namespace vormeld

/*
 * Streams the signed-in user's connected accounts and asks a server function for the address that
 * starts a new connection. Both methods read the session once, when called, so a stream keeps the
 * user it was made for and has to be made anew after a change of user.
 */
#include "data/repositories/social_accounts_repository.h"

#include "data/repositories/function_reply.h"
#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "platform/backend/backend_client.h"

namespace vormeld {

Stream<QList<SocialAccount>> SocialAccountsRepository::subscribe() const
{
    const auto userId = signedInUserId(m_client);
    if (!userId) {
        return Stream<QList<SocialAccount>>(
            [](Stream<QList<SocialAccount>>::DataFn onData, Stream<QList<SocialAccount>>::ErrorFn) {
                // One empty list and nothing to cancel: a listener shows "no accounts" instead of
                // waiting for a first list.
                onData({});
                return Subscription();
            });
    }
    StreamOptions options;
    options.eqColumn = QStringLiteral("user_id");
    options.eqValue = *userId;
    options.orderColumn = QStringLiteral("created_at");
    options.ascending = true;
    return mapRowStream<SocialAccount>(m_client.realtime().stream(QStringLiteral("social_accounts"), options),
                                       &SocialAccount::fromMap);
}

QCoro::Task<QString> SocialAccountsRepository::getOAuthUrl() const
{
    const JsonObjectBuilder body{{QStringLiteral("action"), QStringLiteral("get_oauth_url")},
                                 {QStringLiteral("user_id"), signedInUserId(m_client).value_or(QString())}};
    const QString function = QStringLiteral("meta_oauth");
    const FunctionResponse reply = co_await m_client.functions().invoke(function, body);
    const QVariant url = functionReplyMap(reply, QStringLiteral("Failed to get OAuth URL")).value(QStringLiteral("url"));
    // Also catches a reply without "url", since a missing key gives an invalid QVariant. An empty
    // text passes.
    if (url.typeId() != QMetaType::QString)
        throw AppException(QStringLiteral("The reply holds no address"));
    co_return url.toString();
}

} // namespace vormeld

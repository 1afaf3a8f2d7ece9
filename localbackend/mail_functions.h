#pragma once

#include "localbackend/functions_api.h"
#include "localbackend/local_backend.h"

#include <QByteArray>

#include <functional>

namespace vormeld::localbackend {

class Database;
class Store;

// The mail server functions of the local backend.
//
// The Gmail sign-in is built for real:
// - gmail_oauth_state (signed-in callers) hands out the `state` of one browser
//   sign-in: a token signed with a key of this backend, naming the caller,
//   expiring after ten minutes and recorded so that it works once. A new one
//   replaces the caller's earlier ones.
// - gmail_oauth_callback (Google's redirect target, reached without a key or
//   token) accepts only such a state, unused and unexpired, trades the code for
//   the account's tokens and stores the account for exactly the user the state
//   names: the address in gmail_tokens, the tokens beside it where no client
//   can read them. The tokens are sealed with the data folder's secret key;
//   a folder from before that holds them plain, and sealStoredGrants() seals
//   those on start.
// The rest of Gmail needs a connection to Google, which the local backend does
// not have, and the AI drafts (gmail_ai_reply, gmail_compose_ai, also used for
// own-domain replies) need a model it does not hold: those functions answer an
// `error` naming what is missing, until a test installs a handler of its own.
// Own-domain mail is DomainMailFunctions'.
class MailFunctions
{
public:
    // `database` and `store` give the running backend's (null while stopped),
    // `dataDir` its data folder.
    MailFunctions(std::function<Database *()> database, std::function<Store *()> store,
                  std::function<QString()> dataDir);

    void registerIn(FunctionsApi &functions);
    void setCodeExchange(GmailCodeExchange exchange) { m_exchange = std::move(exchange); }

    // Seals every token still stored plain. False (and nothing changed) when
    // the key or the database fails; plain tokens still read then.
    bool sealStoredGrants();
    // The user's stored Google account and tokens, as a function that talks
    // to Google would use them; std::nullopt when none is stored or a token
    // does not open.
    std::optional<GmailGrant> storedGrant(const QString &userId);

private:
    FunctionReply issueState(const FunctionCall &call);
    FunctionReply completeSignIn(const FunctionCall &call);
    // The user a valid, unexpired, unused state names; the state is used up.
    std::optional<QString> redeemState(Database &db, const QByteArray &state);
    bool storeGrant(Database &db, Store &store, const QString &userId, const GmailGrant &grant);

    std::function<Database *()> m_database;
    std::function<Store *()> m_store;
    std::function<QString()> m_dataDir;
    GmailCodeExchange m_exchange;
    QByteArray m_stateKey;
};

} // namespace vormeld::localbackend

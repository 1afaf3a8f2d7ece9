#pragma once

#include "data/core_providers.h"
#include "data/repositories/social_records.h"
#include "data/signed_in_user_provider.h"
#include "platform/async/stream.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;

// The connected social accounts (`social_accounts`, rows the backend writes when
// a social sign-in finishes) and the call that starts such a sign-in.
class SocialAccountsRepository
{
public:
    explicit SocialAccountsRepository(BackendClient &client) : m_client(client) {}

    // The signed-in user's accounts, oldest first, the whole list after every
    // change; one empty list when nobody is signed in.
    Stream<QList<SocialAccount>> subscribe() const;
    // The network's consent page (meta_oauth "get_oauth_url"); an empty user_id
    // is sent when nobody is signed in.
    QCoro::Task<QString> getOAuthUrl() const;

private:
    BackendClient &m_client;
};

inline const auto socialAccountsRepoProvider = Provider<std::shared_ptr<SocialAccountsRepository>>(
    [](Ref &ref) { return std::make_shared<SocialAccountsRepository>(*ref.watch(backendClientProvider)); });

// Kept for the application's life, and made anew for each signed-in user, so
// nobody sees another user's pages and a sign-in fills the list by itself.
inline const auto socialAccountsProvider = StreamProvider<QList<SocialAccount>>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return ref.watch(socialAccountsRepoProvider)->subscribe();
});

// The present list of a reader that takes the last one that arrived (also after
// a later error), or none while nothing has arrived.
inline QList<SocialAccount> presentAccounts(const AsyncValue<QList<SocialAccount>> &accounts)
{
    return accounts.hasValue() ? accounts.value() : QList<SocialAccount>();
}

// The Facebook pages in the list's order; empty while loading or after an error.
inline const auto facebookAccountsProvider = Provider<QList<SocialAccount>>([](Ref &ref) {
    const AsyncValue<QList<SocialAccount>> all = ref.watch(socialAccountsProvider);
    QList<SocialAccount> pages;
    if (all.hasError() || all.isLoading() || !all.hasValue())
        return pages;
    for (const SocialAccount &account : all.value()) {
        if (account.platform == social::facebook)
            pages.append(account);
    }
    return pages;
});

// The oldest Instagram account; none while loading or after an error.
inline const auto instagramAccountProvider = Provider<std::optional<SocialAccount>>(
    [](Ref &ref) -> std::optional<SocialAccount> {
        const AsyncValue<QList<SocialAccount>> all = ref.watch(socialAccountsProvider);
        if (all.hasError() || all.isLoading() || !all.hasValue())
            return std::nullopt;
        for (const SocialAccount &account : all.value()) {
            if (account.platform == social::instagram)
                return account;
        }
        return std::nullopt;
    });

} // namespace vormeld

#pragma once

#include "data/core_providers.h"
#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"

#include <QCoroTask>

#include <memory>

namespace vormeld {

class BackendClient;

// One invitation of `team_members`: pending (the application's), active (the
// invitee accepted, outside the application) or removed.
struct TeamMember
{
    QString id;
    QString memberEmail;
    QString role = QStringLiteral("member");
    QString status = QStringLiteral("pending");

    // Throws naming the column when `id`, `member_email` or `invited_at` is
    // missing, or a value has the wrong type.
    static TeamMember fromMap(const Row &row);
    bool isPending() const { return status == QLatin1String("pending"); }
    bool isActive() const { return status == QLatin1String("active"); }
    bool operator==(const TeamMember &) const = default;
};

// The signed-in owner's invitations. Every write is also filtered by the
// owner, so another owner's row is never touched; without a session every
// operation fails.
class TeamRepository
{
public:
    TeamRepository(BackendClient &client, Clock &clock) : m_client(client), m_clock(clock) {}

    // Live, oldest invitation first, removed rows left out.
    Stream<QList<TeamMember>> subscribeToTeam() const;
    // A pending invitation of the address, lower-cased and trimmed.
    QCoro::Task<> invite(QString email) const;
    // Renews the invitation's date (it moves to the end of the list).
    QCoro::Task<> resendInvite(QString id) const;
    // Marks the member removed; the row stays.
    QCoro::Task<> remove(QString id) const;

private:
    BackendClient &m_client;
    Clock &m_clock;
};

inline const auto teamRepositoryProvider = Provider<std::shared_ptr<TeamRepository>>([](Ref &ref) {
    return std::make_shared<TeamRepository>(*ref.watch(backendClientProvider), *ref.watch(clockProvider));
});

inline const auto teamMembersProvider = StreamProvider<QList<TeamMember>>(
    [](Ref &ref) { return ref.watch(teamRepositoryProvider)->subscribeToTeam(); }, Lifetime::AutoDispose);

} // namespace vormeld

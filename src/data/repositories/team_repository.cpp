/*
 * Lists, invites, re-invites and removes the members of the signed-in user's team, all in
 * `team_members`. Removing is a change of status, not a deletion, and the stream hides such rows
 * after mapping them. The writing methods return no data; a changed list comes through the stream.
 */
#include "data/repositories/team_repository.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "platform/backend/backend_client.h"
#include "platform/format/date_format.h"

namespace vormeld {

namespace {
const QString kTable = QStringLiteral("team_members");
const QString kOwner = QStringLiteral("owner_user_id");
} // namespace

TeamMember TeamMember::fromMap(const Row &row)
{
    const RowReader r(row);
    TeamMember member;
    member.id = r.text(QStringLiteral("id"));
    member.memberEmail = r.text(QStringLiteral("member_email"));
    member.role = r.optionalText(QStringLiteral("role")).value_or(QStringLiteral("member"));
    member.status = r.optionalText(QStringLiteral("status")).value_or(QStringLiteral("pending"));
    // Not kept, but a row whose values have the wrong type is no member.
    r.text(kOwner);
    // These calls matter for their checks alone; the values they return are dropped.
    r.optionalText(QStringLiteral("member_user_id"));
    r.dateTime(QStringLiteral("invited_at"));
    r.optionalDateTime(QStringLiteral("accepted_at"));
    return member;
}

Stream<QList<TeamMember>> TeamRepository::subscribeToTeam() const
{
    // Read when the stream is made, not when it is listened to, so a later change of user needs a
    // new stream.
    const std::optional<QString> signedIn = signedInUserId(m_client);
    if (!signedIn) {
        return Stream<QList<TeamMember>>([](Stream<QList<TeamMember>>::DataFn, Stream<QList<TeamMember>>::ErrorFn onError) {
            // Signed out is an error here, whereas the social accounts stream gives an empty list.
            onError(std::make_exception_ptr(AppException(QStringLiteral("Not signed in"))));
            return Subscription();
        });
    }
    const QString userId = *signedIn;
    StreamOptions options;
    options.eqColumn = kOwner;
    options.eqValue = userId;
    options.orderColumn = QStringLiteral("invited_at");
    options.ascending = true;
    const Stream<QList<TeamMember>> all =
        mapRowStream<TeamMember>(m_client.realtime().stream(kTable, options), &TeamMember::fromMap);
    // `all` is captured by value, so the inner stream lives as long as this one. Removed members
    // are mapped before being dropped, so a malformed removed row still ends up in onError.
    return Stream<QList<TeamMember>>([all](Stream<QList<TeamMember>>::DataFn onData,
                                           Stream<QList<TeamMember>>::ErrorFn onError) {
        return all.listen(
            [onData](const QList<TeamMember> &members) {
                QList<TeamMember> shown;
                for (const TeamMember &member : members) {
                    if (member.status != QLatin1String("removed"))
                        shown.append(member);
                }
                onData(shown);
            },
            onError);
    });
}

QCoro::Task<> TeamRepository::invite(QString email) const
{
    const QString userId = requireSignedInUserId(m_client);
    const QueryBuilder insert = m_client.from(kTable).insert(Row{{kOwner, userId},
                                                                 {QStringLiteral("member_email"), email.toLower().trimmed()},
                                                                 {QStringLiteral("role"), QStringLiteral("member")},
                                                                 {QStringLiteral("status"), QStringLiteral("pending")}});
    co_await insert.execute();
}

QCoro::Task<> TeamRepository::resendInvite(QString id) const
{
    const QString userId = requireSignedInUserId(m_client);
    // Changes the time alone. The stream sorts by `invited_at`, so the member moves towards the
    // end of the list, and a removed one stays hidden because its status is kept. Both conditions
    // must hold, so a row of another owner is not touched.
    const QueryBuilder update = m_client.from(kTable)
                                    .update(Row{{QStringLiteral("invited_at"), toIsoUtc(m_clock.now())}})
                                    .eq(QStringLiteral("id"), id)
                                    .eq(kOwner, userId);
    co_await update.execute();
}

QCoro::Task<> TeamRepository::remove(QString id) const
{
    const QString userId = requireSignedInUserId(m_client);
    // Keeps the row and marks it "removed", the one status subscribeToTeam filters out. No row is
    // asked back, so an id that matches nothing is not reported.
    const QueryBuilder update = m_client.from(kTable)
                                    .update(Row{{QStringLiteral("status"), QStringLiteral("removed")}})
                                    .eq(QStringLiteral("id"), id)
                                    .eq(kOwner, userId);
    co_await update.execute();
}

} // namespace vormeld

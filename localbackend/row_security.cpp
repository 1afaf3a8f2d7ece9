/*
 * Holds one static table of row rules and answers questions about it. A table absent from it gets
 * a null policy and no place in the list of served names. The write check for owners looks at
 * single columns for team_members alone and lets other tables through.
 */
#include "localbackend/row_security.h"

#include <QHash>

namespace vormeld::localbackend {

namespace {

const QHash<QString, Policy> &policies()
{
    using K = Policy::Kind;
    // For a Parent table, ownership takes two steps: a message's conversation_id names a row of
    // conversations, whose user_id names the owner. The parent table therefore needs an entry of
    // its own here.
    static const QHash<QString, Policy> all{
        {"customers", {K::Owner, "user_id", {}}},
        {"conversations", {K::Owner, "user_id", {}}},
        {"messages", {K::Parent, "conversation_id", "conversations"}},
        {"ai_drafts", {K::Parent, "conversation_id", "conversations"}},
        {"invoices", {K::Owner, "user_id", {}}},
        {"invoice_items", {K::Parent, "invoice_id", "invoices"}},
        {"appointments", {K::Owner, "user_id", {}}},
        {"social_posts", {K::Owner, "user_id", {}}},
        {"social_accounts", {K::Owner, "user_id", {}}},
        {"profiles", {K::Owner, "id", {}}},
        {"team_members", {K::Owner, "owner_user_id", {}}},
        {"gmail_tokens", {K::Owner, "user_id", {}, false}},
        {"gmail_threads", {K::Owner, "user_id", {}}},
        {"domain_mail_accounts", {K::Owner, "user_id", {}, false}},
        {"app_versions", {K::Catalog, {}, {}}},
        {"oauth_debug_logs", {K::Owner, "user_id", {}}},
    };
    return all;
}

} // namespace

const Policy *policyFor(const QString &table)
{
    // The hash is never changed once built, so the pointer handed out stays valid; null means no
    // rule.
    const auto it = policies().constFind(table);
    return it == policies().constEnd() ? nullptr : &*it;
}

QStringList servedTables()
{
    QStringList names = policies().keys();
    names.sort();
    return names;
}

bool ownerMayWrite(const QString &table, bool insert, const QVariantMap &values)
{
    if (table != QLatin1String("team_members"))
        return true;
    // The owner invites (a pending row as a member) and later renews the
    // invitation or removes the member; acceptance is written by the backend.
    const auto is = [&values](const char *column, const char *wanted) {
        // A column left out passes, so an update of invited_at alone is accepted, while one that
        // sets status to accepted is refused.
        const auto it = values.constFind(QLatin1String(column));
        return it == values.constEnd() || it->toString() == QLatin1String(wanted);
    };
    static const QStringList insertable{"id", "owner_user_id", "member_email", "role", "status"};
    static const QStringList updatable{"invited_at", "status"};
    const QStringList &allowed = insert ? insertable : updatable;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!allowed.contains(it.key()))
            return false;
    }
    return insert ? is("role", "member") && is("status", "pending") : is("status", "removed");
}

bool isCatalogWriterRole(const QString &role)
{
    return role == "admin" || role == "tester";
}

} // namespace vormeld::localbackend

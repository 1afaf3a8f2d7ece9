#include "localbackend/row_security.h"

#include <QHash>

namespace vormeld::localbackend {

namespace {

const QHash<QString, Policy> &policies()
{
    using K = Policy::Kind;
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
    const auto it = policies().constFind(table);
    return it == policies().constEnd() ? nullptr : &*it;
}

QStringList servedTables()
{
    QStringList names = policies().keys();
    names.sort();
    return names;
}

bool isCatalogWriterRole(const QString &role)
{
    return role == "admin" || role == "tester";
}

} // namespace vormeld::localbackend

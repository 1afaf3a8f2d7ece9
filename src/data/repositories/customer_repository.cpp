/*
 * Reads and writes customers and gathers what belongs to one of them. Conversations, appointments
 * and invoices are found by the customer's id, while social posts and emails are matched by text:
 * the name within a post's topic, the address within a thread's sender or recipient. Creating and
 * updating share one list of further columns but treat absent values differently. Deleting runs a
 * fixed chain of requests that removes or unlinks the rows pointing at the customer before the
 * customer's own row goes.
 */
#include "data/repositories/customer_repository.h"

#include "data/repositories/row_values.h"
#include "data/repositories/signed_in_user.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/format/date_format.h"

namespace vormeld {

namespace {

const QString customers = QStringLiteral("customers");
const QString conversations = QStringLiteral("conversations");
const QString customerIdColumn = QStringLiteral("customer_id");
const QString companyIdColumn = QStringLiteral("company_id");
const QString conversationIdColumn = QStringLiteral("conversation_id");

// A value inside an ilike pattern that matches it anywhere in the column: its own
// `%`, `_` and `\` match themselves, and only the `*` round it are wildcards.
QString containsPattern(const QString &text)
{
    return QLatin1Char('*') + query::likeEscape(text) + QLatin1Char('*');
}

// Lets an emptied text clear its column: absent and empty both become null, while a text of spaces
// alone is kept as given.
QVariant nullIfEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? QVariant(*text) : QVariant();
}

// The columns of the address, contact and other text fields, in writing order.
QList<std::pair<QString, const std::optional<QString> *>> furtherTexts(const CustomerFields &f)
{
    // The pointers lead into `f`, so the list must not outlive it; both callers loop over it while
    // their own copy of the fields is alive.
    return {{QStringLiteral("address_line1"), &f.addressLine1},
            {QStringLiteral("address_line2"), &f.addressLine2},
            {QStringLiteral("city"), &f.city},
            {QStringLiteral("state_province"), &f.stateProvince},
            {QStringLiteral("postal_code"), &f.postalCode},
            {QStringLiteral("country"), &f.country},
            {QStringLiteral("website"), &f.website},
            {QStringLiteral("secondary_email"), &f.secondaryEmail},
            {QStringLiteral("secondary_phone"), &f.secondaryPhone},
            {QStringLiteral("tags"), &f.tags},
            {QStringLiteral("source"), &f.source}};
}

const QString birthdayColumn = QStringLiteral("birthday");

} // namespace

Stream<RowList> CustomerRepository::subscribeToCustomers() const
{
    StreamOptions options;
    options.eqColumn = userIdColumn;
    // Signed out, this fails at the call itself and no stream is returned, unlike the
    // appointments' subscription, which hands back a silent stream.
    options.eqValue = requireSignedInUserId(m_client);
    options.orderColumn = QStringLiteral("name");
    options.ascending = true;
    return m_client.realtime().liveRows(customers, options);
}

QCoro::Task<Row> CustomerRepository::fetchCustomer(QString customerId) const
{
    // Not a coroutine: the query is built from the client before the method returns its task. The
    // lookups for members, conversations, appointments and invoices work the same way.
    return m_client.from(customers).select().eq(idColumn, customerId).single();
}

QCoro::Task<QList<Row>> CustomerRepository::fetchCompanyMembers(QString companyId) const
{
    // A company is itself a row of this table, and its members carry that row's id in company_id.
    return m_client.from(customers).select().eq(companyIdColumn, companyId).order(QStringLiteral("name")).executeAll();
}

QCoro::Task<QList<Row>> CustomerRepository::fetchConversationsForCustomer(QString customerId) const
{
    // The false passed to order() asks for descending order, so the newest conversation comes
    // first.
    return m_client.from(conversations)
        .select()
        .eq(customerIdColumn, customerId)
        .order(QStringLiteral("created_at"), false)
        .executeAll();
}

QCoro::Task<QList<Row>> CustomerRepository::fetchAppointmentsForCustomer(QString customerId) const
{
    return m_client.from(QStringLiteral("appointments"))
        .select()
        .eq(customerIdColumn, customerId)
        .order(QStringLiteral("start_time"), false)
        .executeAll();
}

QCoro::Task<QList<Row>> CustomerRepository::fetchInvoicesForCustomer(QString customerId) const
{
    return m_client.from(QStringLiteral("invoices"))
        .select(QStringLiteral("id, invoice_number, status, issue_date, due_date, customer_name"))
        .eq(customerIdColumn, customerId)
        .order(QStringLiteral("issue_date"), false)
        .executeAll();
}

QCoro::Task<QList<Row>> CustomerRepository::fetchSocialPostsForCustomer(QString name) const
{
    // An empty name would become a pattern of wildcards alone, which fits any topic. The check
    // comes before the user id is required, so a blank name gives an empty list even when signed
    // out.
    if (name.trimmed().isEmpty())
        co_return QList<Row>();
    const QueryBuilder query = m_client.from(QStringLiteral("social_posts"))
                                   .select(QStringLiteral("id, platform, topic, content, status, created_at"))
                                   .eq(userIdColumn, requireSignedInUserId(m_client))
                                   .ilike(QStringLiteral("topic"), containsPattern(name))
                                   .order(QStringLiteral("created_at"), false);
    co_return co_await query.executeAll();
}

QCoro::Task<QList<Row>> CustomerRepository::fetchEmailsForCustomer(QString email) const
{
    // An empty address would likewise match any sender or recipient.
    if (email.trimmed().isEmpty())
        co_return QList<Row>();
    // Signed out, this gives an empty list, where the lookup of social posts fails.
    const auto userId = signedInUserId(m_client);
    if (!userId)
        co_return QList<Row>();
    // The or_() items are quoted by the client, so a comma, parenthesis or quote
    // in the address cannot end a condition or add one.
    const QString pattern = containsPattern(email);
    // A thread must belong to the user and also match the address on at least one side, as sender
    // or recipient. The descending order comes with the limit, so the 30 newest matches are kept.
    const QueryBuilder query = m_client.from(QStringLiteral("gmail_threads"))
                                   .select(QStringLiteral("id, subject, snippet, from_email, received_at, is_read"))
                                   .eq(userIdColumn, *userId)
                                   .or_({Filter::ilike(QStringLiteral("from_email"), pattern),
                                         Filter::ilike(QStringLiteral("to_email"), pattern)})
                                   .order(QStringLiteral("received_at"), false)
                                   .limit(30);
    // A failed request is reported as an empty list, so a caller cannot tell it from a customer
    // without emails. The wait has to stay inside the try block, because that is where the
    // request's error is thrown.
    try {
        co_return co_await query.execute();
    } catch (...) {
        co_return QList<Row>();
    }
}

QCoro::Task<Row> CustomerRepository::createCustomer(CustomerFields fields) const
{
    Row row{{userIdColumn, requireSignedInUserId(m_client)},
            {QStringLiteral("name"), fields.name},
            {QStringLiteral("email"), nullable(fields.email)},
            {QStringLiteral("phone"), nullable(fields.phone)},
            {QStringLiteral("notes"), nullable(fields.notes)},
            {QStringLiteral("is_company"), fields.isCompany},
            {companyIdColumn, nullable(fields.companyId)}};
    for (const auto &[column, value] : furtherTexts(fields)) {
        // The first star reaches the optional, the second its text. An absent field is left out of
        // the insert, while an empty text that was given is stored as empty; updating would store
        // null for it.
        if (*value)
            row.insert(column, **value);
    }
    // The calendar date as it is: no time zone may move the day.
    if (fields.birthday)
        row.insert(birthdayColumn, toIsoDate(*fields.birthday));
    const QueryBuilder query = m_client.from(customers).insert(row).select();
    co_return co_await query.single();
}

QCoro::Task<> CustomerRepository::updateCustomer(QString customerId, CustomerFields fields,
                                                 bool clearBirthday) const
{
    Row values{{QStringLiteral("updated_at"), toIsoUtc(m_clock.now())},
               {QStringLiteral("name"), fields.name},
               {QStringLiteral("is_company"), fields.isCompany}};
    // These three fields have three cases: absent leaves the column alone, empty text sets it to
    // null and other text is stored. A phone of "" therefore clears the number, while std::nullopt
    // keeps it.
    const std::pair<QString, const std::optional<QString> *> whenGiven[] = {
        {QStringLiteral("email"), &fields.email},
        {QStringLiteral("phone"), &fields.phone},
        {QStringLiteral("notes"), &fields.notes}};
    for (const auto &[column, value] : whenGiven) {
        if (*value)
            values.insert(column, nullIfEmpty(*value));
    }
    // These columns are written on every update, so an absent value clears what was stored.
    // Callers must pass the full set, not just the fields that changed.
    for (const auto &[column, value] : furtherTexts(fields))
        values.insert(column, nullIfEmpty(*value));
    // The birthday is always written too. clearBirthday wins over a given date, and without a date
    // the column becomes null either way.
    values.insert(birthdayColumn,
                  fields.birthday && !clearBirthday ? QVariant(toIsoDate(*fields.birthday)) : QVariant());
    const QueryBuilder query = m_client.from(customers).update(values).eq(idColumn, customerId);
    co_await query.execute();
}

QCoro::Task<> CustomerRepository::linkConversation(QString conversationId, QString customerId) const
{
    const QueryBuilder query =
        m_client.from(conversations).update({{customerIdColumn, customerId}}).eq(idColumn, conversationId);
    co_await query.execute();
}

QCoro::Task<> CustomerRepository::deleteCustomerAndRelatedData(QString customerId) const
{
    // Everything but the two deletes that need the conversation ids is built before
    // the first wait; those two start from builders taken now as well.
    const QueryBuilder unlinkMembers =
        m_client.from(customers).update({{companyIdColumn, QVariant()}}).eq(companyIdColumn, customerId);
    const QueryBuilder conversationIds =
        m_client.from(conversations).select(idColumn).eq(customerIdColumn, customerId);
    QueryBuilder drafts = m_client.from(QStringLiteral("ai_drafts"));
    QueryBuilder messages = m_client.from(QStringLiteral("messages"));
    const QueryBuilder deleteConversations = m_client.from(conversations).remove().eq(customerIdColumn, customerId);
    const QueryBuilder deleteAppointments =
        m_client.from(QStringLiteral("appointments")).remove().eq(customerIdColumn, customerId);
    // Invoices outlive the customer: they lose only the link, while appointments are deleted.
    const QueryBuilder unlinkInvoices =
        m_client.from(QStringLiteral("invoices")).update({{customerIdColumn, QVariant()}}).eq(customerIdColumn, customerId);
    const QueryBuilder deleteCustomer = m_client.from(customers).remove().eq(idColumn, customerId);

    // Members of a deleted company stay as customers without a company. Each step is finished
    // before the next starts, and a failure ends the chain with the earlier steps already done.
    co_await unlinkMembers.execute();
    // The ids are needed in full and before the conversations go, since drafts and messages are
    // found only through them.
    const QList<Row> rows = co_await conversationIds.executeAll();
    QVariantList ids;
    for (const Row &row : rows)
        ids.append(row.value(idColumn));
    // Without conversations there is nothing to match, so both requests are skipped and the chain
    // goes on.
    if (!ids.isEmpty()) {
        // Drafts first: a backend that keeps its references strict would refuse to
        // delete a conversation, or its messages, while drafts still point at it.
        co_await drafts.remove().in(conversationIdColumn, ids).execute();
        co_await messages.remove().in(conversationIdColumn, ids).execute();
    }
    co_await deleteConversations.execute();
    co_await deleteAppointments.execute();
    co_await unlinkInvoices.execute();
    // Goes last because the rows handled above refer to this one; if an earlier step fails, the
    // customer is still there and the deletion can be run again.
    co_await deleteCustomer.execute();
}

} // namespace vormeld

#pragma once

#include "platform/backend/json.h"

#include <QCoroTask>
#include <QList>

namespace vormeld {

class BackendClient;
class QueryBuilder;

// What one search found, per table, at most five rows each, in the backend's order.
struct SearchResults
{
    QList<Row> customers;
    QList<Row> conversations;
    QList<Row> appointments;
    QList<Row> invoices;

    bool isEmpty() const
    {
        return customers.isEmpty() && conversations.isEmpty() && appointments.isEmpty() && invoices.isEmpty();
    }
};

// The rows of `query`, or none when it fails for any reason: one failing table
// never hides the others.
QCoro::Task<QList<Row>> safeQuery(QueryBuilder query);

// The signed-in user's customers, conversations, schedule entries and invoices
// whose main texts contain `text` (trimmed, never empty), in any case; the four
// queries run together. `%` and `_` in the text act as wildcards; every other
// character, commas, quotes, parentheses and backslashes included, is matched as
// itself and never changes the filter. Signed out: nothing, and no request.
QCoro::Task<SearchResults> searchEverything(BackendClient &client, QString text);

} // namespace vormeld

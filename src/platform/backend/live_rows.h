#pragma once

#include "platform/backend/realtime_types.h"

#include <QList>

namespace vormeld::detail {

// The rows of one live row stream: a snapshot from a select, kept current by
// the channel's changes. Rows are keyed by `id`.
class LiveRows
{
public:
    enum class Outcome { Unchanged, Changed, Resync };

    explicit LiveRows(StreamOptions options) : m_options(std::move(options)) {}

    void reset(QList<Row> rows);
    // An insert counts as an upsert by id (a row may already be in the snapshot);
    // a row whose filter column no longer matches leaves the list. Resync: a row
    // left a limited list, and the row that now fills it is only on the server.
    Outcome apply(const PostgresChange &change);
    // Ordered, and cut to the limit.
    QList<Row> visible() const;

private:
    qsizetype indexOf(const QVariant &id) const;

    StreamOptions m_options;
    QList<Row> m_rows;
};

// The order of two column values: numbers by value, texts that are timestamps
// by instant, other texts by code point; a null sorts after every value, as the
// server does by default (last ascending, first descending).
int compareValues(const QVariant &a, const QVariant &b);

// Whether two column values are the same value, whatever their JSON types.
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace vormeld::detail

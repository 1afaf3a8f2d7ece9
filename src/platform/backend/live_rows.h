#pragma once

#include "platform/backend/realtime_types.h"
#include "platform/backend/row_list.h"

#include <QHash>
#include <QList>

namespace vormeld {

// rowSteps() for lists a stream emits as QList<Row> (see recordRowSteps).
std::optional<QList<RowChange>> rowSteps(const QList<Row> &before, const QList<Row> &after);

} // namespace vormeld

namespace vormeld::detail {

// The rows of one live row stream: a snapshot from a select, kept current by
// the channel's changes. Rows are keyed by `id`. The rows are kept in their
// final order (each row's sort key worked out once, when it arrives) with an id
// index, so a change costs a hash look-up and a binary search; rows with equal
// keys keep the order in which they arrived.
class LiveRows
{
public:
    enum class Outcome { Unchanged, Changed, Resync };

    explicit LiveRows(StreamOptions options);

    void reset(QList<Row> rows);
    // An insert counts as an upsert by id (a row may already be in the snapshot);
    // a row whose filter column no longer matches leaves the list. Resync: a row
    // left a limited list, and the row that now fills it is only on the server.
    // Changed: the visible rows changed as takeChanges() tells.
    Outcome apply(const PostgresChange &change);
    // Ordered, and cut to the limit. Cheap: shares the rows kept here, and the
    // next change copies only the part it touches.
    RowList visible() const;
    // The changes to the visible rows since the last call, in order.
    QList<RowChange> takeChanges() { return std::exchange(m_changes, {}); }

    // How the order column compares, decided from its values rather than per
    // comparison; a value of another kind turns the column to Text.
    enum class Kind { Unknown, Number, Instant, Text };
    // A row's place in the order (public only so that keys move as plain bytes).
    struct Key
    {
        bool null = true;
        double number = 0; // Number
        qint64 ms = 0;     // Instant
        QString text;      // Text
        quint64 seq = 0;   // arrival order, for equal values
    };

private:

    // `ms`, where given, is the value read as an instant already (kindOf's).
    Key keyOf(const Row &row, quint64 seq, const qint64 *ms = nullptr);
    static Kind kindOf(const QVariant &value, qint64 *ms = nullptr);
    void widenKind(const QVariant &value, qint64 *ms = nullptr);
    void rebuildKeys(QList<Row> rows, QList<quint64> seqs, const QList<qint64> *instants = nullptr);
    bool before(const Key &a, const Key &b) const;
    qsizetype positionOf(const Key &key) const;
    qsizetype find(const QString &id) const;
    void removeAt(qsizetype index);
    void insertAt(qsizetype index, Row row, Key key);
    qsizetype visibleCount() const;

    StreamOptions m_options;
    RowList m_rows;               // in order
    ChunkedList<Key> m_keys;      // m_keys.at(i) belongs to m_rows.at(i)
    QHash<QString, Key> m_byId;
    Kind m_kind = Kind::Unknown;
    bool m_complete = true; // a limited list holds every row the server has
    quint64 m_nextSeq = 0;
    QList<RowChange> m_changes;
};

// The order of two column values: numbers by value, texts that are timestamps
// by instant, other texts by code point; a null sorts after every value, as the
// server does by default (last ascending, first descending).
int compareValues(const QVariant &a, const QVariant &b);

// Whether two column values are the same value, whatever their JSON types.
bool sameValue(const QVariant &a, const QVariant &b);

// The steps from `before` to `after`, two snapshots of one ordered list of rows
// keyed by `id`: rows still shared with (or equal to) the old ones count as
// unchanged. Empty when nothing changed; nullopt when so much changed that
// showing the new list whole is cheaper.
std::optional<QList<RowChange>> diffRows(const QList<Row> &before, const QList<Row> &after);

// Remembers that a live row stream emits `after` next after `before`, by
// `steps`, for rowSteps(). The last few emissions of all streams are kept (the
// lists are shared, not copied); an older one is simply compared again.
void recordRowSteps(const QList<Row> &before, const QList<Row> &after, QList<RowChange> steps);

} // namespace vormeld::detail

Q_DECLARE_TYPEINFO(vormeld::detail::LiveRows::Key, Q_RELOCATABLE_TYPE);

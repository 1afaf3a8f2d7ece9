#pragma once

#include "localbackend/catalog.h"
#include "localbackend/query.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <map>
#include <mutex>
#include <optional>

namespace vormeld::localbackend {

// Where the pages of a paged read ended, so that the next page starts there.
//
// SQLite serves `LIMIT n OFFSET k` by walking and checking every one of the k
// rows it skips; for a child table that check is a look-up of the row's parent.
// A client reading a long list page by page therefore costs the square of its
// pages: at 30,000 invoice items the last page took 25 times the first. A read
// whose order ends with a unique, non-null column orders its rows totally, so
// the page at offset k is also the first n rows after the last row of the page
// that ended at k; the store remembers those last rows and asks for that.
//
// A remembered row holds only while nothing has been committed: the stamp is
// Database::commitGeneration(), and an entry of an older stamp than the one
// given is forgotten. The stores of the event loop and of the worker
// connections share one, since the pages of one read go to either.
class PageCursors
{
public:
    using Stamp = quint64;
    struct Resume
    {
        qint64 offset;      // where the remembered row ends
        QVariantList after; // that row's values of the order's columns
    };

    // The order `order` of `table` can be resumed: its last term is a column
    // that is unique and never null.
    static bool resumable(const TableInfo &table, const QList<OrderTerm> &order);
    // The rows that come after the row whose order values are `after`, in the
    // order of `order` on `table`, with PostgreSQL's placing of nulls, as
    // conditions SQLite seeks the order's index with: `values`, and, when the
    // first term's nulls come after every value and that row has one there,
    // `nulls`, the rows with none, which come after all of `values`. One
    // condition for both ("later or null") keeps SQLite from seeking: each
    // page of invoices by issue date walked every row before it.
    struct Later
    {
        SqlFragment values;
        std::optional<SqlFragment> nulls;
    };
    static Later after(const TableInfo &table, const QList<OrderTerm> &order, const QVariantList &after);

    // The nearest remembered end at or before `offset` for the read `key`.
    std::optional<Resume> find(const QString &key, qint64 offset, Stamp stamp);
    void remember(const QString &key, qint64 offset, QVariantList after, Stamp stamp);

    // Whether the row rule of the read `key` lets through every row its
    // filter lets through, as checked at `stamp` (see Store::select): a range
    // of rowids at a time, handed out in turn to the pages of the read. The
    // range after `from` up to `to` that a page checks next, of at most
    // `rows` rowids of the table's, which run from `first` to `last`; none
    // once every range is handed out or one found a row the rule keeps back.
    bool ruleLetsAll(const QString &key, Stamp stamp);
    struct RuleRange
    {
        qint64 from;
        qint64 to;
    };
    std::optional<RuleRange> claimRuleRange(const QString &key, Stamp stamp, qint64 first, qint64 last, qint64 rows);
    enum class RuleRangeEnd {
        Clean,    // no row there that the filter lets through and the rule does not
        Found,    // such a row: the rule is needed
        Unfinished, // out of time or failed: handed out again, in halves
    };
    void endRuleRange(const QString &key, Stamp stamp, RuleRange range, RuleRangeEnd end);

private:
    // Few reads page at once; more than this and the oldest are not worth keeping.
    static constexpr qsizetype kMaxReads = 64;
    // Whether `stamp` is the newest seen; a newer one forgets every entry.
    bool settle(Stamp stamp);

    std::mutex m_mutex;
    Stamp m_stamp = 0;
    QHash<QString, std::map<qint64, QVariantList>> m_reads;
    struct RuleCheck
    {
        qint64 next; // the ranges up to here are handed out
        qint64 last;
        QList<RuleRange> again; // unfinished, to hand out again
        int open = 0;           // handed out, not ended
        bool failed = false;
    };
    QHash<QString, RuleCheck> m_ruleChecks;
    QSet<QString> m_ruleLetsAll;
};

} // namespace vormeld::localbackend

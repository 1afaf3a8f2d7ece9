#include "platform/backend/live_rows.h"

#include "platform/backend/query_encoding.h"
#include "platform/format/date_format.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <array>

namespace vormeld::detail {

namespace {

const QString idColumn = QStringLiteral("id");

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// "2026-01-05T09:00:00.123Z", "2026-01-05 09:00:00+00", "...+00:00".
QDateTime instantByQt(const QString &text)
{
    if (text.size() < 10 || !text.at(0).isDigit())
        return {};
    QString iso = text;
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const qsizetype sign = std::max(iso.lastIndexOf(QLatin1Char('+')), iso.lastIndexOf(QLatin1Char('-')));
    if (sign > 10 && iso.size() - sign == 3)
        iso += QStringLiteral(":00");
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

// A date alone ("2026-01-05") is the start of that day in local time, as
// QDateTime reads it. Each thread keeps the dates it met: a long list by date
// has thousands of rows a day, and each read went through the zone rules
// (and a look at the system's zone file) again.
std::optional<qint64> localDayStartMs(const QString &text)
{
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, length[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = from[p]; i < from[p] + length[p]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return std::nullopt;
    thread_local QHash<qint64, qint64> known;
    if (const auto it = known.constFind(date.toJulianDay()); it != known.cend())
        return *it;
    const QDateTime start = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!start.isValid())
        return std::nullopt;
    if (known.size() >= 8192)
        known.clear();
    return known.insert(date.toJulianDay(), start.toMSecsSinceEpoch()).value();
}

// The text as an instant, in milliseconds since the epoch; nullopt when it is none.
std::optional<qint64> instantMs(const QString &text)
{
    if (const std::optional<qint64> quick = serverTimestampMs(text, FractionDigits::Rounded))
        return quick;
    if (const std::optional<qint64> day = localDayStartMs(text))
        return day;
    const QDateTime at = instantByQt(text);
    return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool aNull = a.isNull(), bNull = b.isNull();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? 1 : -1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = query::valueText(a), y = query::valueText(b);
    const std::optional<qint64> tx = instantMs(x), ty = instantMs(y);
    if (tx && ty)
        return *tx < *ty ? -1 : (*tx > *ty ? 1 : 0);
    const int order = x.compare(y);
    return (order > 0) - (order < 0);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return query::valueText(a) == query::valueText(b);
}

LiveRows::LiveRows(StreamOptions options) : m_options(std::move(options)) {}

LiveRows::Kind LiveRows::kindOf(const QVariant &value, qint64 *ms)
{
    if (value.isNull())
        return Kind::Unknown;
    if (isNumber(value))
        return Kind::Number;
    if (value.typeId() == QMetaType::QString) {
        if (const std::optional<qint64> at = instantMs(value.toString())) {
            if (ms)
                *ms = *at;
            return Kind::Instant;
        }
    }
    return Kind::Text;
}

void LiveRows::widenKind(const QVariant &value, qint64 *ms)
{
    // Text is the widest: nothing that follows changes it.
    if (m_kind == Kind::Text)
        return;
    const Kind kind = kindOf(value, ms);
    if (kind == Kind::Unknown || kind == m_kind)
        return;
    m_kind = m_kind == Kind::Unknown ? kind : Kind::Text;
}

LiveRows::Key LiveRows::keyOf(const Row &row, quint64 seq, const qint64 *ms)
{
    Key key;
    key.seq = seq;
    if (m_options.orderColumn.isEmpty())
        return key;
    const QVariant value = row.value(m_options.orderColumn);
    if (value.isNull())
        return key;
    key.null = false;
    switch (m_kind) {
    case Kind::Number: key.number = value.toDouble(); break;
    case Kind::Instant: key.ms = ms ? *ms : instantMs(value.toString()).value_or(0); break;
    case Kind::Text:
    case Kind::Unknown: key.text = query::valueText(value); break;
    }
    return key;
}

void LiveRows::rebuildKeys(QList<Row> rows, QList<quint64> seqs, const QList<qint64> *instants)
{
    const bool known = instants && m_kind == Kind::Instant;
    QList<std::pair<Key, Row>> entries;
    entries.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        entries.append({keyOf(rows.at(i), seqs.at(i), known ? &instants->at(i) : nullptr), std::move(rows[i])});
    rows.clear();
    // Keys differ in their sequence at least, so there is one sorted order; a
    // snapshot the server sorted is mostly in it already.
    const auto earlier = [this](const auto &a, const auto &b) { return before(a.first, b.first); };
    if (!std::is_sorted(entries.cbegin(), entries.cend(), earlier))
        std::sort(entries.begin(), entries.end(), earlier);
    QList<Key> keys;
    keys.reserve(entries.size());
    rows.reserve(entries.size());
    m_byId.clear();
    for (auto &[key, row] : entries) {
        const QVariant id = row.value(idColumn);
        if (!id.isNull())
            m_byId.insert(query::valueText(id), key);
        keys.append(std::move(key));
        rows.append(std::move(row));
    }
    m_keys.assign(keys);
    m_rows = RowList(rows);
}

bool LiveRows::before(const Key &a, const Key &b) const
{
    int order = 0;
    if (a.null || b.null) {
        order = a.null == b.null ? 0 : (a.null ? 1 : -1);
    } else {
        switch (m_kind) {
        case Kind::Number: order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0); break;
        case Kind::Instant: order = a.ms < b.ms ? -1 : (a.ms > b.ms ? 1 : 0); break;
        case Kind::Text:
        case Kind::Unknown: order = a.text.compare(b.text); break;
        }
    }
    if (order != 0)
        return m_options.ascending ? order < 0 : order > 0;
    return a.seq < b.seq;
}

qsizetype LiveRows::positionOf(const Key &key) const
{
    return m_keys.lowerBound(key, [this](const Key &a, const Key &b) { return before(a, b); });
}

qsizetype LiveRows::find(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    if (it == m_byId.cend())
        return -1;
    const qsizetype index = positionOf(*it);
    return index < m_keys.size() && m_keys.at(index).seq == it->seq ? index : -1;
}

void LiveRows::removeAt(qsizetype index)
{
    m_byId.remove(query::valueText(m_rows.at(index).value(idColumn)));
    m_rows.removeAt(index);
    m_keys.removeAt(index);
}

void LiveRows::insertAt(qsizetype index, Row row, Key key)
{
    m_byId.insert(query::valueText(row.value(idColumn)), key);
    m_rows.insert(index, std::move(row));
    m_keys.insert(index, std::move(key));
}

qsizetype LiveRows::visibleCount() const
{
    return m_options.limit ? std::min<qsizetype>(m_rows.size(), *m_options.limit) : m_rows.size();
}

void LiveRows::reset(QList<Row> rows)
{
    // A snapshot read with NullColumns::Omit has none; other rows are made alike,
    // so that a row compares equal to itself however it arrived.
    for (Row &row : rows)
        json::omitNulls(row);
    m_changes.clear();
    m_kind = Kind::Unknown;
    // Each order value read as an instant once, for its kind and its key.
    QList<qint64> instants;
    if (!m_options.orderColumn.isEmpty()) {
        instants.resize(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            widenKind(rows.at(i).value(m_options.orderColumn), &instants[i]);
    }
    m_complete = !m_options.limit || rows.size() < *m_options.limit;
    QList<quint64> seqs;
    seqs.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        seqs.append(m_nextSeq++);
    // The server's order may differ from ours (collation), so sort once here.
    rebuildKeys(std::move(rows), std::move(seqs), &instants);
}

LiveRows::Outcome LiveRows::apply(const PostgresChange &change)
{
    const bool removal = change.eventType == QLatin1String("DELETE");
    Row record = removal ? change.oldRecord : change.newRecord;
    const QVariant id = record.value(idColumn);
    if (id.isNull())
        return Outcome::Unchanged;
    const qsizetype index = find(query::valueText(id));
    const qsizetype shown = visibleCount();
    const qsizetype limit = m_options.limit ? qsizetype(*m_options.limit) : -1;

    const bool matches = m_options.eqColumn.isEmpty() || !record.contains(m_options.eqColumn)
                         || sameValue(record.value(m_options.eqColumn), m_options.eqValue);
    if (removal || !matches) {
        if (index < 0)
            return Outcome::Unchanged;
        removeAt(index);
        if (index >= shown)
            return Outcome::Unchanged;
        if (limit >= 0 && !m_complete)
            return Outcome::Resync;
        m_changes.append({RowChange::Kind::Remove, index, 0, {}});
        if (limit >= 0 && m_rows.size() >= limit)
            m_changes.append({RowChange::Kind::Insert, limit - 1, 0, m_rows.at(limit - 1)});
        return Outcome::Changed;
    }
    // Kept as the snapshot's rows are (after the filter saw its null, if any).
    json::omitNulls(record);

    if (!m_options.orderColumn.isEmpty()) {
        const Kind was = m_kind;
        widenKind(record.value(m_options.orderColumn));
        if (m_kind != was && !m_rows.isEmpty()) {
            // Rare: the column's values are not all of one kind. Order everything anew.
            const QList<Row> old = visible().toList();
            QList<Row> rows = m_rows.toList();
            QList<quint64> seqs;
            seqs.reserve(m_keys.size() + 1);
            for (const Key &key : m_keys)
                seqs.append(key.seq);
            if (index >= 0) {
                rows[index] = record;
            } else {
                rows.append(record);
                seqs.append(m_nextSeq++);
            }
            rebuildKeys(std::move(rows), std::move(seqs));
            const QList<Row> now = visible().toList();
            const auto steps = diffRows(old, now);
            if (!steps)
                return Outcome::Resync;
            m_changes += *steps;
            return steps->isEmpty() ? Outcome::Unchanged : Outcome::Changed;
        }
    }

    if (index < 0) {
        Key key = keyOf(record, m_nextSeq++);
        const qsizetype at = positionOf(key);
        insertAt(at, record, std::move(key));
        if (limit >= 0 && at >= limit)
            return Outcome::Unchanged;
        m_changes.append({RowChange::Kind::Insert, at, 0, record});
        if (limit >= 0 && m_rows.size() > limit)
            m_changes.append({RowChange::Kind::Remove, limit, 0, {}});
        return Outcome::Changed;
    }

    Key key = keyOf(record, m_keys.at(index).seq);
    const Key old = m_keys.at(index);
    const bool keyChanged = before(old, key) || before(key, old);
    removeAt(index);
    const qsizetype at = positionOf(key);
    insertAt(at, record, std::move(key));
    if (limit >= 0) {
        if (index >= limit && at >= limit)
            return Outcome::Unchanged;
        // Moved to the end of a limited list: a row only the server has may now
        // come before it.
        if (index < limit && at >= limit - 1 && keyChanged && !m_complete)
            return Outcome::Resync;
        if (index < limit && at >= limit) {
            m_changes.append({RowChange::Kind::Remove, index, 0, {}});
            m_changes.append({RowChange::Kind::Insert, limit - 1, 0, m_rows.at(limit - 1)});
            return Outcome::Changed;
        }
        if (index >= limit) {
            m_changes.append({RowChange::Kind::Insert, at, 0, record});
            m_changes.append({RowChange::Kind::Remove, limit, 0, {}});
            return Outcome::Changed;
        }
    }
    if (at != index)
        m_changes.append({RowChange::Kind::Move, index, at, {}});
    m_changes.append({RowChange::Kind::Update, at, 0, record});
    return Outcome::Changed;
}

RowList LiveRows::visible() const
{
    const qsizetype count = visibleCount();
    return count == m_rows.size() ? m_rows : m_rows.first(count);
}

namespace {

QString idText(const Row &row)
{
    const QVariant id = row.value(idColumn);
    return id.isNull() ? QString() : query::valueText(id);
}

// Equal rows, where a null column counts as the same as a column left out.
bool sameRow(const Row &a, const Row &b)
{
    if (a.isSharedWith(b) || a == b)
        return true;
    auto i = a.cbegin(), j = b.cbegin();
    for (;;) {
        while (i != a.cend() && i->isNull())
            ++i;
        while (j != b.cend() && j->isNull())
            ++j;
        if (i == a.cend() || j == b.cend())
            return i == a.cend() && j == b.cend();
        if (i.key() != j.key() || *i != *j)
            return false;
        ++i;
        ++j;
    }
}

// Beyond this many rows changed at once a whole new list is cheaper to show.
constexpr qsizetype kMostSteps = 256;

} // namespace

std::optional<QList<RowChange>> diffRows(const QList<Row> &before, const QList<Row> &after)
{
    QList<RowChange> steps;
    qsizetype first = 0;
    const qsizetype common = std::min(before.size(), after.size());
    while (first < common && sameRow(before.at(first), after.at(first)))
        ++first;
    qsizetype endBefore = before.size(), endAfter = after.size();
    while (endBefore > first && endAfter > first && sameRow(before.at(endBefore - 1), after.at(endAfter - 1))) {
        --endBefore;
        --endAfter;
    }
    const qsizetype oldCount = endBefore - first, newCount = endAfter - first;
    if (oldCount == 0 && newCount == 0)
        return steps;

    // One row moved (and perhaps changed) over any distance: the rest shifted by one.
    if (oldCount == newCount && oldCount > 1) {
        const auto shifted = [&](qsizetype oldFrom, qsizetype newFrom) {
            for (qsizetype i = 0; i < oldCount - 1; ++i) {
                if (!sameRow(before.at(oldFrom + i), after.at(newFrom + i)))
                    return false;
            }
            return true;
        };
        const qsizetype last = first + oldCount - 1;
        if (idText(before.at(first)) == idText(after.at(last)) && !idText(after.at(last)).isEmpty()
            && shifted(first + 1, first)) {
            steps.append({RowChange::Kind::Move, first, last, {}});
            if (!sameRow(before.at(first), after.at(last)))
                steps.append({RowChange::Kind::Update, last, 0, after.at(last)});
            return steps;
        }
        if (idText(before.at(last)) == idText(after.at(first)) && !idText(after.at(first)).isEmpty()
            && shifted(first, first + 1)) {
            steps.append({RowChange::Kind::Move, last, first, {}});
            if (!sameRow(before.at(last), after.at(first)))
                steps.append({RowChange::Kind::Update, first, 0, after.at(first)});
            return steps;
        }
    }
    if (oldCount > kMostSteps || newCount > kMostSteps)
        return std::nullopt;

    QHash<QString, qsizetype> target; // id -> its place among the new rows
    for (qsizetype i = first; i < endAfter; ++i)
        target.insert(idText(after.at(i)), i - first);
    QList<Row> current = before.mid(first, oldCount);
    for (qsizetype i = current.size() - 1; i >= 0; --i) {
        const QString id = idText(current.at(i));
        if (id.isEmpty() || !target.contains(id)) {
            steps.append({RowChange::Kind::Remove, first + i, 0, {}});
            current.removeAt(i);
        }
    }
    // The rows already in order (the longest run of rising places) stay; only
    // the others move.
    QSet<QString> staying;
    {
        QList<qsizetype> tails;    // tails[k]: index into `current` ending a rising run of k+1
        QList<qsizetype> previous(current.size(), -1);
        for (qsizetype i = 0; i < current.size(); ++i) {
            const qsizetype place = target.value(idText(current.at(i)));
            const auto at = std::lower_bound(tails.begin(), tails.end(), place, [&](qsizetype tail, qsizetype p) {
                return target.value(idText(current.at(tail))) < p;
            });
            if (at != tails.begin())
                previous[i] = *(at - 1);
            if (at == tails.end())
                tails.append(i);
            else
                *at = i;
        }
        for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous.at(i))
            staying.insert(idText(current.at(i)));
    }
    qsizetype budget = 4 * (oldCount + newCount) + 8; // rows sharing an id could otherwise go round
    for (qsizetype i = 0; i < newCount; ++i) {
        const Row &want = after.at(first + i);
        const QString id = idText(want);
        for (;;) {
            if (--budget < 0)
                return std::nullopt;
            if (i < current.size() && !id.isEmpty() && idText(current.at(i)) == id)
                break;
            qsizetype at = -1;
            for (qsizetype j = i + 1; j < current.size() && !id.isEmpty(); ++j) {
                if (idText(current.at(j)) == id) {
                    at = j;
                    break;
                }
            }
            if (at < 0) {
                steps.append({RowChange::Kind::Insert, first + i, 0, want});
                current.insert(i, want);
                break;
            }
            if (!staying.contains(id)) {
                steps.append({RowChange::Kind::Move, first + at, first + i, {}});
                current.move(at, i);
                break;
            }
            // A staying row is wanted here, so the row in its way moves: to the
            // end for now, and to its own place when that comes.
            const qsizetype last = current.size() - 1;
            steps.append({RowChange::Kind::Move, first + i, first + last, {}});
            current.move(i, last);
        }
        if (!sameRow(current.at(i), want)) {
            steps.append({RowChange::Kind::Update, first + i, 0, want});
            current[i] = want;
        }
    }
    // Ids shared by several rows can defeat the matching: then show the list whole.
    if (current.size() != newCount || !std::equal(current.cbegin(), current.cend(), after.cbegin() + first, sameRow))
        return std::nullopt;
    return steps;
}

namespace {

struct StepRecord
{
    QList<Row> before, after;
    QList<RowChange> steps;
};

// The same list: one buffer (kept alive here, so never reused) of one length.
bool sameList(const QList<Row> &a, const QList<Row> &b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// Emissions reach their lists synchronously, so a few suffice; a list that
// misses its record compares instead.
constexpr std::size_t kRecords = 16;

struct StepRecords
{
    std::array<StepRecord, kRecords> records;
    std::size_t next = 0;
};

StepRecords &stepRecords()
{
    // Rows are emitted and shown on the main thread only.
    static StepRecords records;
    return records;
}

} // namespace

void recordRowSteps(const QList<Row> &before, const QList<Row> &after, QList<RowChange> steps)
{
    StepRecords &all = stepRecords();
    all.records[all.next] = StepRecord{before, after, std::move(steps)};
    all.next = (all.next + 1) % kRecords;
}

} // namespace vormeld::detail

namespace vormeld {

std::optional<QList<RowChange>> rowSteps(const QList<Row> &before, const QList<Row> &after)
{
    for (const detail::StepRecord &record : detail::stepRecords().records) {
        if (!record.after.isEmpty() && detail::sameList(record.after, after) && detail::sameList(record.before, before))
            return record.steps;
    }
    return detail::diffRows(before, after);
}

} // namespace vormeld

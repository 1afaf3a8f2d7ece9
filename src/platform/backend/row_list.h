#pragma once

#include "platform/backend/json.h"

#include <QList>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

namespace vormeld {

// One step from a list of rows to the next, to be applied in order: the row
// inserted at `index`, the row at `index` replaced by `row`, the row at `index`
// removed, or the row at `index` moved so that it stands at `to` afterwards
// (its content unchanged; an Update at `to` follows when it changed).
struct RowChange
{
    enum class Kind { Insert, Update, Remove, Move };
    Kind kind = Kind::Insert;
    qsizetype index = 0;
    qsizetype to = 0; // Move only
    Row row;          // Insert and Update only
};

namespace detail {

// A list kept in chunks of a few hundred items that copies share: changing one
// item copies its chunk and the chunk table, not the list, so a change to a
// list of 100,000 rows that another copy still holds costs about what it costs
// at 1,000.
template<typename T>
class ChunkedList
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    void assign(const QList<T> &items)
    {
        m_chunks.clear();
        m_ends.clear();
        m_size = items.size();
        for (qsizetype from = 0; from < items.size(); from += kChunk) {
            m_chunks.append(std::make_shared<QList<T>>(items.mid(from, kChunk)));
            m_ends.append(std::min(from + kChunk, items.size()));
        }
    }

    const T &at(qsizetype i) const
    {
        const auto [chunk, offset] = locate(i);
        return m_chunks.at(chunk)->at(offset);
    }

    void insert(qsizetype i, T item)
    {
        if (m_chunks.isEmpty()) {
            m_chunks.append(std::make_shared<QList<T>>());
            m_ends.append(0);
        }
        auto [chunk, offset] = i == m_size ? std::pair{m_chunks.size() - 1, i - start(m_chunks.size() - 1)} : locate(i);
        QList<T> &items = writable(chunk);
        items.insert(offset, std::move(item));
        ++m_size;
        adjustEnds(chunk, 1);
        if (items.size() >= 2 * kChunk) {
            auto tail = std::make_shared<QList<T>>(items.sliced(kChunk));
            items.resize(kChunk);
            m_chunks.insert(chunk + 1, std::move(tail));
            m_ends.insert(chunk + 1, m_ends.at(chunk));
            m_ends[chunk] -= m_chunks.at(chunk + 1)->size();
        }
    }

    void removeAt(qsizetype i)
    {
        const auto [chunk, offset] = locate(i);
        if (m_chunks.at(chunk)->size() == 1) {
            m_chunks.removeAt(chunk);
            m_ends.removeAt(chunk);
            --m_size;
            adjustEnds(chunk, -1);
            return;
        }
        writable(chunk).removeAt(offset);
        --m_size;
        adjustEnds(chunk, -1);
    }

    void replace(qsizetype i, T item)
    {
        const auto [chunk, offset] = locate(i);
        writable(chunk)[offset] = std::move(item);
    }

    // The first `count` items (the chunks are shared).
    ChunkedList first(qsizetype count) const
    {
        ChunkedList result;
        if (count <= 0)
            return result;
        if (count >= m_size)
            return *this;
        const auto [chunk, offset] = locate(count - 1);
        result.m_chunks = m_chunks.first(chunk + 1);
        result.m_ends = m_ends.first(chunk + 1);
        result.m_size = count;
        if (offset + 1 < m_chunks.at(chunk)->size()) {
            result.m_chunks[chunk] = std::make_shared<QList<T>>(m_chunks.at(chunk)->first(offset + 1));
            result.m_ends[chunk] = count;
        }
        return result;
    }

    // Where `value` would go among items ordered by `less`: before the first item
    // that does not come before it.
    template<typename Less>
    qsizetype lowerBound(const T &value, Less less) const
    {
        const auto chunk = std::partition_point(m_chunks.cbegin(), m_chunks.cend(), [&](const auto &items) {
                               return less(items->last(), value);
                           }) - m_chunks.cbegin();
        if (chunk == m_chunks.size())
            return m_size;
        const QList<T> &items = *m_chunks.at(chunk);
        return start(chunk) + (std::lower_bound(items.cbegin(), items.cend(), value, less) - items.cbegin());
    }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        reference operator*() const { return m_list->m_chunks.at(m_chunk)->at(m_offset); }
        pointer operator->() const { return &**this; }
        const_iterator &operator++()
        {
            if (++m_offset == m_list->m_chunks.at(m_chunk)->size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator &other) const
        {
            return m_chunk == other.m_chunk && m_offset == other.m_offset;
        }

    private:
        friend class ChunkedList;
        const_iterator(const ChunkedList *list, qsizetype chunk) : m_list(list), m_chunk(chunk) {}
        const ChunkedList *m_list = nullptr;
        qsizetype m_chunk = 0;
        qsizetype m_offset = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_chunks.size()); }

    // Item by item, but a chunk both still share is skipped whole: two
    // snapshots of one list compare in about the time of one chunk.
    bool operator==(const ChunkedList &other) const
    {
        if (m_size != other.m_size)
            return false;
        qsizetype a = 0, b = 0, aAt = 0, bAt = 0;
        while (a < m_chunks.size()) {
            if (aAt == 0 && bAt == 0 && m_chunks.at(a) == other.m_chunks.at(b)) {
                ++a;
                ++b;
                continue;
            }
            if (!(m_chunks.at(a)->at(aAt) == other.m_chunks.at(b)->at(bAt)))
                return false;
            if (++aAt == m_chunks.at(a)->size()) {
                ++a;
                aAt = 0;
            }
            if (++bAt == other.m_chunks.at(b)->size()) {
                ++b;
                bAt = 0;
            }
        }
        return true;
    }

private:
    static constexpr qsizetype kChunk = 256;

    qsizetype start(qsizetype chunk) const { return chunk == 0 ? 0 : m_ends.at(chunk - 1); }

    // The chunk holding item `i` and the item's place in it.
    std::pair<qsizetype, qsizetype> locate(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_size);
        const qsizetype chunk = std::upper_bound(m_ends.cbegin(), m_ends.cend(), i) - m_ends.cbegin();
        return {chunk, i - start(chunk)};
    }

    QList<T> &writable(qsizetype chunk)
    {
        // Another copy of the list may hold this chunk: it keeps the old one.
        std::shared_ptr<QList<T>> &items = m_chunks[chunk];
        if (items.use_count() > 1)
            items = std::make_shared<QList<T>>(*items);
        return *items;
    }

    void adjustEnds(qsizetype fromChunk, qsizetype delta)
    {
        for (qsizetype k = fromChunk; k < m_ends.size(); ++k)
            m_ends[k] += delta;
    }

    QList<std::shared_ptr<QList<T>>> m_chunks; // none empty
    QList<qsizetype> m_ends;                   // m_ends[k]: the items in chunks 0..k
    qsizetype m_size = 0;
};

} // namespace detail

// An ordered list of rows as a live row stream emits it: a snapshot that the
// stream's next snapshot shares all but the changed part with, and that knows
// the steps that led to it from the snapshot before (so a view patches itself
// instead of showing the list anew). Copies are cheap; reading an item costs
// a binary search over a few hundred chunks. Converts to a QList<Row> for code
// that wants one (that copy costs a pass over every row).
class RowList
{
public:
    using const_iterator = detail::ChunkedList<Row>::const_iterator;

    RowList() = default;
    RowList(const QList<Row> &rows); // NOLINT: lists convert freely

    qsizetype size() const { return m_rows.size(); }
    qsizetype count() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Row &at(qsizetype i) const { return m_rows.at(i); }
    const_iterator begin() const { return m_rows.begin(); }
    const_iterator end() const { return m_rows.end(); }
    const_iterator cbegin() const { return m_rows.begin(); }
    const_iterator cend() const { return m_rows.end(); }

    QList<Row> toList() const;
    operator QList<Row>() const { return toList(); } // NOLINT

    // Every change makes a new snapshot, with no steps until setSteps().
    void insert(qsizetype i, Row row);
    void removeAt(qsizetype i);
    void replace(qsizetype i, Row row);
    RowList first(qsizetype count) const;

    // This list came from `before` by `steps`.
    void setSteps(const RowList &before, QList<RowChange> steps);
    // The steps from `before` to this list when it came from `before` directly
    // (empty when the two are the same snapshot); nullopt otherwise.
    std::optional<QList<RowChange>> stepsFrom(const RowList &before) const;

    // The same snapshot, or the same rows in the same order.
    bool operator==(const RowList &other) const;

private:
    void renew();

    detail::ChunkedList<Row> m_rows;
    quint64 m_snapshot = 0; // 0: the empty list nothing has changed
    quint64 m_from = 0;     // the snapshot m_steps lead from
    std::shared_ptr<const QList<RowChange>> m_steps;
};

// The steps from `before` to `after`, two lists of rows a view showed and is to
// show next: the steps a live row stream took when it emitted `after` right
// after `before`, else worked out by comparing the two (detail::diffRows).
// nullopt when showing `after` whole is cheaper.
std::optional<QList<RowChange>> rowSteps(const RowList &before, const RowList &after);

} // namespace vormeld

Q_DECLARE_METATYPE(vormeld::RowList)

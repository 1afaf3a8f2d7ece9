#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace vormeld {

// The heights of a list's rows, for a view that lays out one row at a time:
// inserting, removing or resizing a row and finding where a row stands (or which
// row stands at a height) cost a walk over blocks of rows, not over every row,
// so a change to a list of 100,000 rows costs about what it costs at 1,000.
class RowHeights
{
public:
    void clear()
    {
        m_blocks.clear();
        m_count = 0;
        m_total = 0;
    }
    qsizetype count() const { return m_count; }
    // All rows together.
    int total() const { return m_total; }

    // At the end: no walk over the blocks, so laying out a whole list of
    // 100,000 rows costs one pass.
    void append(int height)
    {
        if (m_blocks.empty() || m_blocks.back().heights.size() >= kBlock)
            m_blocks.emplace_back();
        Block &b = m_blocks.back();
        b.heights.push_back(height);
        b.sum += height;
        ++m_count;
        m_total += height;
    }

    void insert(qsizetype row, int height)
    {
        if (m_blocks.empty())
            m_blocks.emplace_back();
        auto [block, at] = locate(row);
        if (block == m_blocks.size()) { // at the end
            block = m_blocks.size() - 1;
            at = qsizetype(m_blocks[block].heights.size());
        }
        Block &b = m_blocks[block];
        b.heights.insert(b.heights.begin() + at, height);
        b.sum += height;
        ++m_count;
        m_total += height;
        if (b.heights.size() >= 2 * kBlock) {
            Block tail;
            tail.heights.assign(b.heights.begin() + kBlock, b.heights.end());
            b.heights.resize(kBlock);
            for (const int h : tail.heights)
                tail.sum += h;
            b.sum -= tail.sum;
            m_blocks.insert(m_blocks.begin() + qsizetype(block) + 1, std::move(tail));
        }
    }

    void remove(qsizetype row)
    {
        const auto [block, at] = locate(row);
        if (block >= m_blocks.size())
            return;
        Block &b = m_blocks[block];
        const int height = b.heights[std::size_t(at)];
        b.heights.erase(b.heights.begin() + at);
        b.sum -= height;
        --m_count;
        m_total -= height;
        if (b.heights.empty())
            m_blocks.erase(m_blocks.begin() + qsizetype(block));
    }

    // The row at `from` taken out and put back so that it stands at `to`.
    void move(qsizetype from, qsizetype to)
    {
        const int h = height(from);
        remove(from);
        insert(to, h);
    }

    // Returns whether the height changed.
    bool set(qsizetype row, int height)
    {
        const auto [block, at] = locate(row);
        if (block >= m_blocks.size())
            return false;
        Block &b = m_blocks[block];
        const int old = std::exchange(b.heights[std::size_t(at)], height);
        b.sum += height - old;
        m_total += height - old;
        return old != height;
    }

    int height(qsizetype row) const
    {
        const auto [block, at] = locate(row);
        return block < m_blocks.size() ? m_blocks[block].heights[std::size_t(at)] : 0;
    }

    // Where `row` starts: the heights of the rows before it.
    int top(qsizetype row) const
    {
        int y = 0;
        for (const Block &b : m_blocks) {
            const auto size = qsizetype(b.heights.size());
            if (row < size) {
                for (qsizetype i = 0; i < row; ++i)
                    y += b.heights[std::size_t(i)];
                return y;
            }
            row -= size;
            y += b.sum;
        }
        return y;
    }

    // The row whose span holds `y`; -1 above the first row or below the last.
    qsizetype rowAt(int y) const
    {
        if (y < 0 || y >= m_total)
            return -1;
        qsizetype row = 0;
        for (const Block &b : m_blocks) {
            if (y < b.sum) {
                for (const int h : b.heights) {
                    if (y < h)
                        return row;
                    y -= h;
                    ++row;
                }
                return row - 1;
            }
            y -= b.sum;
            row += qsizetype(b.heights.size());
        }
        return -1;
    }

private:
    static constexpr std::size_t kBlock = 256;
    struct Block
    {
        std::vector<int> heights;
        int sum = 0;
    };

    // The block holding `row` and its place in it; the block count past the end.
    std::pair<std::size_t, qsizetype> locate(qsizetype row) const
    {
        for (std::size_t block = 0; block < m_blocks.size(); ++block) {
            const auto size = qsizetype(m_blocks[block].heights.size());
            if (row < size)
                return {block, row};
            row -= size;
        }
        return {m_blocks.size(), row};
    }

    std::vector<Block> m_blocks;
    qsizetype m_count = 0;
    int m_total = 0;
};

} // namespace vormeld

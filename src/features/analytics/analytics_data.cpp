#include "features/analytics/analytics_data.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "features/invoices/invoice_status.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/freed_memory.h"
#include "platform/async/worker.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/realtime_client.h"
#include "platform/format/date_format.h"

#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <functional>
#include <map>
#include <memory>

namespace vormeld {

namespace {

const QString invoicesTable = QStringLiteral("invoices");
const QString itemsTable = QStringLiteral("invoice_items");
const QString invoiceIdColumn = QStringLiteral("invoice_id");

QString label(const QDate &date, const QString &pattern)
{
    static const QLocale enUs(QLocale::English, QLocale::UnitedStates);
    return enUs.toString(date, pattern);
}

// The issue date, or nothing when missing or not a year-month-day text.
std::optional<QDate> issueDate(const RowReader &r)
{
    const auto text = r.optionalText(QStringLiteral("issue_date"));
    if (!text)
        return std::nullopt;
    const QDate date = QDate::fromString(QStringView(*text).left(10), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The moment of a stored time stamp, read without the general reader when it
// is in the server's own form: a long history has one on every invoice, and
// the general reader (a pattern match, then local time through the system's
// zone rules, under a lock every thread shares) took most of the figures' time.
std::optional<QDateTime> storedMoment(const RowReader &r, const QString &column)
{
    const auto text = r.optionalText(column);
    if (!text)
        return std::nullopt;
    if (const std::optional<qint64> ms = serverTimestampMs(*text, FractionDigits::Cut))
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return r.optionalDateTime(column);
}

struct Dated
{
    QDate date;
    Money total;
};

// The labels of one pattern, each date's made once: a long history has
// thousands of invoices a month, and a date's text takes the locale's
// calendar code each time.
class DateLabels
{
public:
    explicit DateLabels(QString pattern) : m_pattern(std::move(pattern)) {}
    const QString &of(const QDate &date)
    {
        auto it = m_made.find(date.toJulianDay());
        if (it == m_made.end())
            it = m_made.insert(date.toJulianDay(), label(date, m_pattern));
        return *it;
    }

private:
    QString m_pattern;
    QHash<qint64, QString> m_made;
};

QList<RevenuePoint> dailyPoints(const QList<Dated> &rows, const QDate &today)
{
    // Keyed by calendar date and kept only for the 30 window days, so a date of
    // another year never joins a window day.
    const QDate first = today.addDays(-29);
    QMap<QDate, Money> buckets;
    for (const Dated &row : rows) {
        if (row.date >= first && row.date <= today)
            buckets[row.date] += row.total;
    }
    QList<RevenuePoint> points;
    if (buckets.isEmpty())
        return points;
    for (QDate day = buckets.firstKey(); day <= buckets.lastKey(); day = day.addDays(1))
        points.append({label(day, QStringLiteral("MMM d")), buckets.value(day)});
    return points;
}

QList<RevenuePoint> monthlyPoints(const QList<Dated> &rows, const QDate &today)
{
    QList<RevenuePoint> points;
    DateLabels labels(QStringLiteral("MMM d"));
    for (const Dated &row : rows) {
        const int distance = (today.year() - row.date.year()) * 12 + (today.month() - row.date.month());
        if (distance <= 11)
            points.append({labels.of(row.date), row.total});
    }
    return points;
}

QList<RevenuePoint> yearlyPoints(const QList<Dated> &rows)
{
    struct Month
    {
        QDate firstSeen;
        RevenuePoint point;
    };
    QList<Month> months;
    QHash<QString, qsizetype> index;
    DateLabels labels(QStringLiteral("MMM yy"));
    for (const Dated &row : rows) {
        const QString &name = labels.of(row.date);
        const auto it = index.constFind(name);
        if (it == index.cend()) {
            index.insert(name, months.size());
            months.append({row.date, {name, row.total}});
        } else {
            months[*it].point.value += row.total;
        }
    }
    std::stable_sort(months.begin(), months.end(),
                     [](const Month &a, const Month &b) { return a.firstSeen < b.firstSeen; });
    QList<RevenuePoint> points;
    for (const Month &month : months)
        points.append(month.point);
    return points;
}

} // namespace

namespace {

// An invoice's item lines, or null for an invoice without items.
using LinesOf = std::function<const InvoiceItemLines *(const QString &invoiceId)>;

InvoiceFigure invoiceFigure(const Row &invoice, const LinesOf &linesOf)
{
    static const InvoiceItemLines none;
    const RowReader r(invoice);
    InvoiceFigure figure;
    const InvoiceItemLines *found = linesOf(r.text(QStringLiteral("id")));
    const InvoiceItemLines &lines = found ? *found : none;
    if (lines.error)
        std::rethrow_exception(lines.error);
    figure.total = summaryInvoiceTotal(invoice, lines.lines);
    figure.status = r.optionalText(QStringLiteral("status")).value_or(QStringLiteral("draft"));
    figure.date = issueDate(r);
    figure.row = invoice;
    figure.createdAt = r.optionalText(QStringLiteral("created_at")).value_or(QString());
    figure.updatedAt = storedMoment(r, QStringLiteral("updated_at"));
    return figure;
}

// Invoices worked out by one thread: a long history's are split into runs of
// this many, worked out at once on the pool's threads.
constexpr qsizetype kFiguresPerRun = 4096;

QList<InvoiceFigure> figuresOf(const QList<Row> &invoices, const LinesOf &linesOf)
{
    QList<InvoiceFigure> figures;
    if (invoices.size() <= kFiguresPerRun) {
        figures.reserve(invoices.size());
        for (const Row &invoice : invoices)
            figures.append(invoiceFigure(invoice, linesOf));
        return figures;
    }
    struct Run
    {
        qsizetype from = 0;
        qsizetype to = 0;
        QList<InvoiceFigure> figures;
        std::exception_ptr error;
    };
    QList<Run> runs;
    for (qsizetype from = 0; from < invoices.size(); from += kFiguresPerRun)
        runs.append({from, std::min(invoices.size(), from + kFiguresPerRun), {}, {}});
    // The calling thread works too, so this waits for no free thread.
    QtConcurrent::blockingMap(runs, [&invoices, &linesOf](Run &run) {
        try {
            run.figures.reserve(run.to - run.from);
            for (qsizetype i = run.from; i < run.to; ++i)
                run.figures.append(invoiceFigure(invoices.at(i), linesOf));
        } catch (...) {
            run.error = std::current_exception();
        }
    });
    figures.reserve(invoices.size());
    // The first invoice in row order that fails names its column, as one pass would.
    for (Run &run : runs) {
        if (run.error)
            std::rethrow_exception(run.error);
        figures.append(std::move(run.figures));
    }
    return figures;
}

} // namespace

QList<InvoiceFigure> invoiceFigures(const QList<Row> &invoices, const QHash<QString, InvoiceItemLines> &itemsByInvoice)
{
    return figuresOf(invoices, [&itemsByInvoice](const QString &id) -> const InvoiceItemLines * {
        const auto it = itemsByInvoice.constFind(id);
        return it == itemsByInvoice.cend() ? nullptr : &*it;
    });
}

QList<InvoiceFigure> invoiceFigures(const QList<Row> &invoices, const QHash<QString, QList<Row>> &itemsByInvoice)
{
    QHash<QString, InvoiceItemLines> lines;
    for (auto it = itemsByInvoice.cbegin(); it != itemsByInvoice.cend(); ++it) {
        InvoiceItemLines &own = lines[it.key()];
        try {
            for (const Row &item : *it)
                own.lines.append(summaryInvoiceLine(item));
        } catch (...) {
            own.error = std::current_exception();
        }
    }
    return invoiceFigures(invoices, lines);
}

AnalyticsData analyticsOf(const QList<InvoiceFigure> &figures, AnalyticsPeriod period, const QDateTime &now)
{
    AnalyticsData data;
    QList<Dated> dated;
    for (const InvoiceFigure &figure : figures) {
        const Money total = figure.total;
        const QString &status = figure.status;
        if (status == QLatin1String("paid")) {
            data.billed += total;
            data.collected += total;
            ++data.paidCount;
        } else if (status != QLatin1String("draft") && status != QLatin1String("cancelled")) {
            data.billed += total;
            data.outstanding += total;
            ++data.unpaidCount;
        }
        if (figure.date)
            dated.append({*figure.date, total});
    }
    data.invoiceCount = int(figures.size());
    const QDate today = now.toLocalTime().date();
    switch (period) {
    case AnalyticsPeriod::day: data.points = dailyPoints(dated, today); break;
    case AnalyticsPeriod::month: data.points = monthlyPoints(dated, today); break;
    case AnalyticsPeriod::year: data.points = yearlyPoints(dated); break;
    }
    return data;
}

AnalyticsData computeAnalytics(const QList<Row> &invoices, const QHash<QString, QList<Row>> &itemsByInvoice,
                               AnalyticsPeriod period, const QDateTime &now)
{
    return analyticsOf(invoiceFigures(invoices, itemsByInvoice), period, now);
}

namespace {

// An id as the items keep it: its UUID's 16 bytes. Every item holds two (its
// own and its invoice's), and the text of a UUID costs some 96 bytes of heap
// each: a long history's 300,000 items kept 55 MB of ids as texts. A UUID in
// the server's own form is read as it stands; any other id (none of the
// server's) becomes the name-based UUID of its text, which stands for that
// text alone as surely as the SHA-1 digest it comes from.
struct ItemKey
{
    QUuid uuid;

    static ItemKey of(const QString &id)
    {
        return {isServerUuid(id) ? QUuid::fromString(QStringView(id)) : QUuid::createUuidV5(otherIds(), id)};
    }
    bool operator==(const ItemKey &) const = default;

private:
    // Lowercase hexadecimal digits in groups of 8-4-4-4-12, which the UUID's
    // own text gives back unchanged.
    static bool isServerUuid(const QString &id)
    {
        if (id.size() != 36)
            return false;
        for (qsizetype i = 0; i < id.size(); ++i) {
            const char16_t c = id.at(i).unicode();
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
                return false;
        }
        return true;
    }
    static const QUuid &otherIds()
    {
        static const QUuid space = QUuid::fromString(u"6c1f4b1e-2f0a-4b8e-9d1c-3a5e7f2b8c40");
        return space;
    }
};

size_t qHash(const ItemKey &key, size_t seed = 0)
{
    return qHash(key.uuid, seed);
}

// What the figures keep of an item row: its invoice and its line, read once.
struct ItemLine
{
    ItemKey invoiceId;
    InvoiceLine line;
    std::exception_ptr error; // what reading the line threw
};

ItemLine itemLine(const Row &item)
{
    ItemLine out;
    out.invoiceId = ItemKey::of(item.value(invoiceIdColumn).toString());
    try {
        out.line = summaryInvoiceLine(item);
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

// The items' lines by invoice, each invoice's in the items' order. Many
// items are grouped in shards by their invoice key's hash, each shard on a
// thread of its own: on one thread 300,000 items took half a second.
class LinesByInvoice
{
public:
    explicit LinesByInvoice(const QList<const ItemLine *> &items)
    {
        const int count =
            items.size() < kGroupedOnOneThread ? 1 : std::max(1, QThreadPool::globalInstance()->maxThreadCount());
        m_shards.resize(count);
        if (count == 1) {
            for (const ItemLine *item : items)
                add(m_shards[0].lines, *item);
            return;
        }
        for (const ItemLine *item : items)
            m_shards[shardOf(item->invoiceId)].items.append(item);
        QtConcurrent::blockingMap(m_shards, [](Shard &shard) {
            // An invoice has one item or more.
            shard.lines.reserve(shard.items.size());
            for (const ItemLine *item : std::as_const(shard.items))
                add(shard.lines, *item);
            shard.items = {};
        });
    }

    static std::shared_ptr<const LinesByInvoice> of(const QHash<ItemKey, ItemLine> &items)
    {
        QList<const ItemLine *> all;
        all.reserve(items.size());
        for (const ItemLine &item : items)
            all.append(&item);
        return std::make_shared<const LinesByInvoice>(all);
    }

    const InvoiceItemLines *find(const QString &invoiceId) const
    {
        const ItemKey key = ItemKey::of(invoiceId);
        const QHash<ItemKey, InvoiceItemLines> &lines = m_shards.at(shardOf(key)).lines;
        const auto it = lines.constFind(key);
        return it == lines.cend() ? nullptr : &*it;
    }

private:
    static constexpr qsizetype kGroupedOnOneThread = 20000;
    struct Shard
    {
        QList<const ItemLine *> items;
        QHash<ItemKey, InvoiceItemLines> lines;
    };

    static void add(QHash<ItemKey, InvoiceItemLines> &byInvoice, const ItemLine &item)
    {
        InvoiceItemLines &lines = byInvoice[item.invoiceId];
        if (item.error && !lines.error)
            lines.error = item.error;
        lines.lines.append(item.line);
    }
    qsizetype shardOf(const ItemKey &invoiceId) const
    {
        return m_shards.size() == 1 ? 0 : qsizetype(qHash(invoiceId) % size_t(m_shards.size()));
    }

    QList<Shard> m_shards;
};

} // namespace

struct AnalyticsRows::State : std::enable_shared_from_this<AnalyticsRows::State>
{
    QPointer<BackendClient> client;
    Clock *clock = nullptr;
    bool active = true;
    std::optional<QList<Row>> invoices; // the newest emission of the live invoice rows
    bool itemsRead = false;
    bool itemsReading = false;            // a read of the items is on its way
    QHash<ItemKey, ItemLine> items;       // by item id
    // The items' lines by invoice, or null when the items changed since;
    // made as the items are read, so that the figures need not wait for it.
    std::shared_ptr<const LinesByInvoice> grouped;
    int itemsVersion = 0; // moves at every change of `items`
    QList<PostgresChange> itemChanges;    // arrived while the items were being read
    InvoiceFigureSet figures;             // none until the first computation
    // Each period's figures of `periodsDay`, worked out with the figures, so a
    // listener gets them without a pass over every invoice.
    QDate periodsDay;
    std::map<AnalyticsPeriod, AnalyticsData> periods;
    std::exception_ptr error;
    int computations = 0; // started so far: only the newest one's result is kept
    // A long read of the items was taken in: the first figures after it give
    // the memory freed by then back (the computation's scratch among it).
    bool releaseAfterFigures = false;
    std::unique_ptr<ClockTimer> debounce;
    struct Listener
    {
        std::function<void(const State &)> onData;
        Stream<AnalyticsData>::ErrorFn onError;
    };
    std::map<int, Listener> listeners;
    int nextListener = 0;
    Subscription invoiceStream;
    QPointer<RealtimeChannel> channel;

    AnalyticsData dataFor(AnalyticsPeriod period) const
    {
        const QDateTime now = clock->now();
        if (now.toLocalTime().date() == periodsDay) {
            if (const auto it = periods.find(period); it != periods.end())
                return it->second;
        }
        return analyticsOf(*figures.figures, period, now);
    }

    void deliver(const Listener &listener) const
    {
        if (error)
            listener.onError(error);
        else if (figures.figures)
            listener.onData(*this);
    }

    void publish()
    {
        // A listener may cancel itself, or another one, from its callback.
        const std::map<int, Listener> current = listeners;
        for (const auto &[id, listener] : current) {
            if (!active)
                return;
            if (listeners.count(id))
                deliver(listener);
        }
    }

    Subscription listen(Listener listener, const std::weak_ptr<State> &weak)
    {
        const int id = nextListener++;
        listeners.emplace(id, std::move(listener));
        // Rows read already give the figures at once: a period switch or a
        // second visit shows them without waiting.
        deliver(listeners.at(id));
        return Subscription([weak, id] {
            if (const auto live = weak.lock())
                live->listeners.erase(id);
        });
    }

    void recompute();

    // Applies one item change; false when it concerns no item read here (the
    // hosted service sends every tenant's deletions, unfiltered by row security).
    bool apply(const PostgresChange &change)
    {
        const QString id = (change.eventType == QLatin1String("DELETE") ? change.oldRecord : change.newRecord)
                               .value(QStringLiteral("id"))
                               .toString();
        if (id.isEmpty())
            return false;
        if (change.eventType == QLatin1String("DELETE")) {
            if (items.remove(ItemKey::of(id)) == 0)
                return false;
        } else {
            items.insert(ItemKey::of(id), itemLine(change.newRecord));
        }
        grouped.reset();
        ++itemsVersion;
        return true;
    }

    void fail(std::exception_ptr e)
    {
        error = std::move(e);
        publish();
    }
};

namespace {

const QString itemColumns = QStringLiteral("id, invoice_id, quantity, unit_price");
constexpr qsizetype kItemsIndexedOnWorker = 2000;

// The items of one read, page by page, parsed on workers as they come.
struct ItemPages
{
    QMutex mutex;
    std::map<qsizetype, QList<std::pair<ItemKey, ItemLine>>> pages;
};

// The most rows a hosted project answers in one page: fewer came in one
// reply, which is one snapshot.
constexpr qsizetype kOnePage = 1000;
constexpr int kItemReads = 3;

// The pages of a read, freed on a worker (releaseOnWorker); after a long read
// the megabytes they held go back to the system there too.
struct PagesThenFreedMemory
{
    std::shared_ptr<ItemPages> pages;
    bool release = false;

    PagesThenFreedMemory(std::shared_ptr<ItemPages> read, bool large) : pages(std::move(read)), release(large) {}
    PagesThenFreedMemory(PagesThenFreedMemory &&other) noexcept
        : pages(std::move(other.pages)), release(std::exchange(other.release, false))
    {
    }
    PagesThenFreedMemory(const PagesThenFreedMemory &) = delete;
    PagesThenFreedMemory &operator=(const PagesThenFreedMemory &) = delete;
    PagesThenFreedMemory &operator=(PagesThenFreedMemory &&) = delete;
    ~PagesThenFreedMemory()
    {
        pages.reset();
        if (release)
            releaseFreedMemory();
    }
};

QCoro::Task<> readItems(std::shared_ptr<AnalyticsRows::State> state, QueryBuilder query)
{
    try {
        // Each page goes from its reply to lines on a worker: no row of it is
        // kept. Changes that arrive meanwhile are applied on top (see the
        // channel); while they do, a read of several pages is read again, as
        // readAllSettled does.
        std::shared_ptr<ItemPages> store;
        QueryBuilder::PagesRead got;
        for (int read = 1;; ++read) {
            store = std::make_shared<ItemPages>();
            QueryBuilder::PageParser parse = [store](qsizetype page, const QByteArray &body) {
                const QList<Row> rows = json::rows(body);
                QList<std::pair<ItemKey, ItemLine>> lines;
                lines.reserve(rows.size());
                for (const Row &row : rows)
                    lines.append({ItemKey::of(row.value(QStringLiteral("id")).toString()), itemLine(row)});
                const QMutexLocker lock(&store->mutex);
                store->pages[page] = std::move(lines);
                return rows.size();
            };
            QCoro::Task<QueryBuilder::PagesRead> pages = query.executeAllPages(std::move(parse));
            got = co_await std::move(pages);
            if (got.rows < kOnePage || read >= kItemReads || !state->active || state->itemChanges.isEmpty())
                break;
            state->itemChanges.clear();
            releaseOnWorker(std::move(store));
        }
        auto byId = [store, got] {
            QHash<ItemKey, ItemLine> index;
            index.reserve(got.rows);
            for (const auto &[page, lines] : store->pages) {
                if (page >= got.pages)
                    break;
                for (const auto &[id, line] : lines)
                    index.insert(id, line);
            }
            return index;
        };
        QHash<ItemKey, ItemLine> read;
        if (got.rows < kItemsIndexedOnWorker) {
            read = byId();
        } else {
            // Hundreds of thousands of items take longer than a frame to index
            // and to group by invoice: both at once on workers, from the same
            // pages. Pages read while nothing changed hold each item once, and
            // then the figures wait for the grouping only; changes that come
            // before the index wait for it.
            const bool whole = state->items.isEmpty() && state->itemChanges.isEmpty();
            QCoro::Task<QHash<ItemKey, ItemLine>> indexed = onWorker(std::move(byId));
            if (whole) {
                auto group = [store, got] {
                    QList<const ItemLine *> lines;
                    lines.reserve(got.rows);
                    for (const auto &[page, pageLines] : store->pages) {
                        if (page >= got.pages)
                            break;
                        for (const auto &[id, line] : pageLines)
                            lines.append(&line);
                    }
                    return std::make_shared<const LinesByInvoice>(lines);
                };
                QCoro::Task<std::shared_ptr<const LinesByInvoice>> grouping = onWorker(std::move(group));
                std::shared_ptr<const LinesByInvoice> grouped = co_await std::move(grouping);
                if (!state->active)
                    co_return;
                if (state->itemChanges.isEmpty()) {
                    state->grouped = std::move(grouped);
                    state->recompute();
                }
            }
            read = co_await std::move(indexed);
        }
        releaseOnWorker(PagesThenFreedMemory{std::move(store), got.rows >= kOnePage});
        state->itemsReading = false;
        if (!state->active)
            co_return;
        // An item twice in the pages (moved between two of them) counts once.
        if (read.size() != got.rows)
            state->grouped.reset();
        if (state->items.isEmpty())
            state->items = std::move(read);
        else
            state->items.insert(read);
        ++state->itemsVersion;
        for (const PostgresChange &change : std::exchange(state->itemChanges, {}))
            state->apply(change);
        state->itemsRead = true;
        state->releaseAfterFigures = got.rows >= kOnePage;
        // The figures of the grouping stand while nothing changed.
        if (!state->grouped || state->computations == 0)
            state->recompute();
    } catch (...) {
        state->itemsReading = false;
        if (state->active)
            state->fail(std::current_exception());
    }
}

struct Computed
{
    std::shared_ptr<const LinesByInvoice> grouped;
    std::shared_ptr<const QList<InvoiceFigure>> figures;
    QDate day;
    std::map<AnalyticsPeriod, AnalyticsData> periods;
    std::exception_ptr error;
};

Computed compute(const QList<Row> &invoices, const QHash<ItemKey, ItemLine> &items,
                 std::shared_ptr<const LinesByInvoice> grouped, const QDateTime &now)
{
    Computed out;
    try {
        out.grouped = grouped ? std::move(grouped) : LinesByInvoice::of(items);
        const LinesByInvoice &byInvoice = *out.grouped;
        out.figures = std::make_shared<const QList<InvoiceFigure>>(
            figuresOf(invoices, [&byInvoice](const QString &id) { return byInvoice.find(id); }));
        out.day = now.toLocalTime().date();
        // Side by side: each period walks every invoice.
        QList<std::pair<AnalyticsPeriod, AnalyticsData>> periods{
            {AnalyticsPeriod::day, {}}, {AnalyticsPeriod::month, {}}, {AnalyticsPeriod::year, {}}};
        const QList<InvoiceFigure> &figures = *out.figures;
        QtConcurrent::blockingMap(periods, [&figures, &now](std::pair<AnalyticsPeriod, AnalyticsData> &period) {
            period.second = analyticsOf(figures, period.first, now);
        });
        for (auto &[period, data] : periods)
            out.periods.emplace(period, std::move(data));
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

// A long history's totals take longer than a frame: worked out on a worker
// from copies of the rows (shared, never written there).
QCoro::Task<> computeFigures(std::shared_ptr<AnalyticsRows::State> state, int computation)
{
    const int itemsVersion = state->itemsVersion;
    Computed computed = co_await QtConcurrent::run(compute, *state->invoices, state->items, state->grouped,
                                                   state->clock->now());
    if (!state->active)
        co_return;
    // The grouping serves the next computation too while the items stay as they were.
    if (state->itemsVersion == itemsVersion)
        state->grouped = std::move(computed.grouped);
    if (computation != state->computations)
        co_return;
    // A failed computation keeps the figures before it; listeners get its
    // error until a later one succeeds.
    if (computed.figures) {
        state->figures.figures = std::move(computed.figures);
        state->periodsDay = computed.day;
        state->periods = std::move(computed.periods);
    }
    state->error = std::move(computed.error);
    if (std::exchange(state->releaseAfterFigures, false)) {
        computed = {};
        QThreadPool::globalInstance()->start([] { releaseFreedMemory(); });
    }
    state->publish();
}

// Row security gives the user only the items of their own invoices: read by
// pages of their own, beside the invoices. After a failed read the next change
// of an invoice or an item reads them again, so that the figures replace the
// error.
void startItemsRead(const std::shared_ptr<AnalyticsRows::State> &state)
{
    if (!state->client || state->itemsReading)
        return;
    state->itemsReading = true;
    // The read sees every change that arrived before it.
    state->itemChanges.clear();
    QueryBuilder items = state->client->from(itemsTable);
    // Usually many pages: the exact count, which the server works out over
    // every item (each one's invoice looked up for row security), would hold
    // back the first page.
    items.select(itemColumns).pagesUntilShort();
    fireAndForget(readItems(state, std::move(items)), QStringLiteral("analytics items"));
}

} // namespace

void AnalyticsRows::State::recompute()
{
    debounce.reset();
    // Before the items' index, the lines grouped as they were read serve.
    if (!active || !invoices || (!itemsRead && !grouped))
        return;
    fireAndForget(computeFigures(shared_from_this(), ++computations), QStringLiteral("analytics figures"));
}

AnalyticsRows::AnalyticsRows(BackendClient &client, Clock &clock) : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State> state = m_state;
    state->client = &client;
    state->clock = &clock;
    const auto userId = signedInUserId(client);
    if (!userId) {
        state->figures.figures = std::make_shared<const QList<InvoiceFigure>>();
        return;
    }

    // The items first: a change that arrives while they are read is applied on top.
    static int channels = 0;
    state->channel = client.realtime().channel(QStringLiteral("public:invoice_items:analytics:%1").arg(++channels));
    state->channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), itemsTable, QString(),
                                      [state](const PostgresChange &change) {
                                          if (!state->active)
                                              return;
                                          if (!state->itemsRead) {
                                              state->itemChanges.append(change);
                                              startItemsRead(state);
                                              return;
                                          }
                                          // Items come in bursts after their invoice: one
                                          // recomputation for the burst.
                                          if (state->apply(change) && state->invoices)
                                              state->debounce = state->clock->callAfter(kItemsDebounce, [state] {
                                                  state->recompute();
                                              });
                                      });
    state->channel->subscribe();
    startItemsRead(state);

    StreamOptions options;
    options.eqColumn = QStringLiteral("user_id");
    options.eqValue = *userId;
    options.orderColumn = QStringLiteral("issue_date");
    options.ascending = true;
    state->invoiceStream = client.realtime().stream(invoicesTable, options).listen(
        [state](const QList<Row> &rows) {
            if (!state->active)
                return;
            state->invoices = rows;
            if (state->itemsRead || state->grouped)
                state->recompute();
            else
                startItemsRead(state);
        },
        [state](const std::exception_ptr &error) {
            if (state->active)
                state->fail(error);
        });
}

AnalyticsRows::~AnalyticsRows()
{
    m_state->active = false;
    m_state->debounce.reset();
    m_state->listeners.clear();
    m_state->invoiceStream.cancel();
    if (m_state->client && m_state->channel)
        m_state->client->realtime().removeChannel(m_state->channel);
}

Stream<AnalyticsData> AnalyticsRows::figures(AnalyticsPeriod period) const
{
    const std::weak_ptr<State> weak = m_state;
    return Stream<AnalyticsData>([weak, period](Stream<AnalyticsData>::DataFn onData,
                                                Stream<AnalyticsData>::ErrorFn onError) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->active)
            return Subscription();
        return state->listen(
            {[period, onData = std::move(onData)](const State &s) { onData(s.dataFor(period)); }, std::move(onError)},
            weak);
    });
}

Stream<InvoiceFigureSet> AnalyticsRows::figureSets() const
{
    const std::weak_ptr<State> weak = m_state;
    return Stream<InvoiceFigureSet>([weak](Stream<InvoiceFigureSet>::DataFn onData,
                                           Stream<InvoiceFigureSet>::ErrorFn onError) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->active)
            return Subscription();
        return state->listen({[onData = std::move(onData)](const State &s) { onData(s.figures); }, std::move(onError)},
                             weak);
    });
}

Stream<AnalyticsData> analyticsDataStream(BackendClient &client, Clock &clock, AnalyticsPeriod period)
{
    QPointer<BackendClient> guarded = &client;
    Clock *clockPtr = &clock;
    return Stream<AnalyticsData>([guarded, clockPtr, period](Stream<AnalyticsData>::DataFn onData,
                                                            Stream<AnalyticsData>::ErrorFn onError) {
        if (!guarded)
            return Subscription();
        auto rows = std::make_shared<AnalyticsRows>(*guarded, *clockPtr);
        auto inner = std::make_shared<Subscription>(rows->figures(period).listen(std::move(onData), std::move(onError)));
        return Subscription([rows, inner] { inner->cancel(); });
    });
}

void refreshAnalytics(ProviderContainer &container)
{
    container.invalidate(analyticsRowsProvider);
    for (const AnalyticsPeriod period : {AnalyticsPeriod::day, AnalyticsPeriod::month, AnalyticsPeriod::year})
        container.invalidate(analyticsDataProvider(period));
}

} // namespace vormeld

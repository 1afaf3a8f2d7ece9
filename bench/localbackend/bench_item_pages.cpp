// Pages of 1,000 rows over the local backend's REST interface, on a short and
// a long table:
//  - invoice items as the dashboard reads them (four columns, by id), on a
//    table of 3,000 items (1,000 invoices) and of 300,000 (100,000 invoices);
//  - invoices as the dashboard reads them (every column, the owner's, by issue
//    date), on a table of 3,000 invoices and of 100,000;
// and for each:
//  - the first page alone (for invoices also with the exact count the
//    dashboard asks with it);
//  - every page one after another, as a client that waits for each reads
//    them: the median page and the last (served after the page before it);
//  - every page with 8 in flight: the whole read over the number of pages.
// Each figure of the long table is printed beside the same figure of the short
// one, with their ratio: a page that costs the same however many rows come
// before it prints 1x. The replies are read as bytes, not parsed, so that
// the figures are the backend's. Medians of a few rounds, the short and the
// long table's taken in turn, so that what else the machine runs meanwhile
// weighs on both sides of a ratio alike; asserts nothing. Run a Release build.
#include "platform/backend/query_builder.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vormeld;
using namespace vormeld::test;

namespace {

constexpr int kPage = 1000;
constexpr int kInFlight = 8;
constexpr int kRounds = 3;

// `invoices` invoices of three items each, issued over ten years up to
// 2026-12-31, a few a day at the long table's size.
void seed(BackendFixture::User &user, int invoices)
{
    const QDate last(2026, 12, 31);
    for (int batch = 0; batch < invoices / 1000; ++batch) {
        QList<Row> rows;
        for (int i = 0; i < 1000; ++i) {
            const int n = batch * 1000 + i;
            rows << Row{{"user_id", user.id},
                        {"invoice_number", QStringLiteral("INV-%1").arg(n)},
                        {"customer_name", QStringLiteral("Customer %1").arg(n % 300)},
                        {"status", "sent"},
                        {"issue_date", last.addDays(-(n * 3650 / invoices)).toString(Qt::ISODate)},
                        {"tax_rate", 8}};
        }
        const QList<Row> stored =
            runTask(user.client->from("invoices").insert(rows).select("id").execute(), std::chrono::minutes(2));
        QList<Row> items;
        for (const Row &row : stored)
            for (int k = 0; k < 3; ++k)
                items << Row{{"invoice_id", row.value("id")}, {"quantity", k + 1}, {"unit_price", 25.5},
                             {"description", QStringLiteral("Item %1").arg(k)}};
        runTask(user.client->from("invoice_items").insert(items).execute(), std::chrono::minutes(2));
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Reader
{
    QNetworkAccessManager network;
    QString base;
    QByteArray anonKey;
    QByteArray token;
    QString path;       // the path and query of the read, without its page
    QByteArray prefer; // the Prefer header of every page, if any

    QNetworkRequest page(int offset) const
    {
        QNetworkRequest request(QUrl(base + path + QStringLiteral("&limit=%1&offset=%2").arg(kPage).arg(offset)));
        request.setRawHeader("apikey", anonKey);
        request.setRawHeader("Authorization", "Bearer " + token);
        if (!prefer.isEmpty())
            request.setRawHeader("Prefer", prefer);
        return request;
    }

    // The milliseconds of each of `offsets` from its request to its last byte,
    // with at most `inFlight` asked at once; `wallMs` the whole read.
    std::vector<double> read(const std::vector<int> &offsets, int inFlight, double *wallMs)
    {
        std::vector<double> ms(offsets.size());
        size_t next = 0, done = 0;
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        std::function<void()> startNext = [&] {
            if (next >= offsets.size())
                return;
            const size_t i = next++;
            const qint64 sent = wall.nsecsElapsed();
            QNetworkReply *reply = network.get(page(offsets[i]));
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, i, sent] {
                reply->readAll();
                if (reply->error() != QNetworkReply::NoError)
                    std::printf("  page at %d: %s\n", offsets[i], qPrintable(reply->errorString()));
                ms[i] = double(wall.nsecsElapsed() - sent) / 1e6;
                reply->deleteLater();
                if (++done == offsets.size())
                    loop.quit();
                else
                    startNext();
            });
        };
        for (int k = 0; k < inFlight; ++k)
            startNext();
        loop.exec();
        *wallMs = double(wall.nsecsElapsed()) / 1e6;
        return ms;
    }
};

struct Figures
{
    double first = 0;
    double firstCounted = 0;
    double inOrderMedian = 0;
    double inOrderLast = 0;
    double inFlightPerPage = 0;
};

// One read of one table, its figures gathered over the rounds.
struct Measured
{
    std::unique_ptr<Reader> reader;
    int rows = 0;
    bool counted = false; // the first page is also read with the exact count
    std::vector<double> first, firstCounted, inOrderMedian, inOrderLast, inFlight;

    void round()
    {
        std::vector<int> all;
        for (int offset = 0; offset < rows; offset += kPage)
            all.push_back(offset);
        double wall = 0;
        if (first.empty())
            reader->read({0}, 1, &wall); // warms the connection and the page cache
        first.push_back(reader->read({0}, 1, &wall).front());
        if (counted) {
            reader->prefer = "count=exact";
            firstCounted.push_back(reader->read({0}, 1, &wall).front());
            reader->prefer.clear();
        }
        const std::vector<double> pages = reader->read(all, 1, &wall);
        inOrderMedian.push_back(median(pages));
        inOrderLast.push_back(pages.back());
        reader->read(all, kInFlight, &wall);
        inFlight.push_back(wall / double(all.size()));
    }
    Figures figures() const
    {
        return {median(first), median(firstCounted), median(inOrderMedian), median(inOrderLast), median(inFlight)};
    }
};

// A backend with `invoices` invoices seeded.
struct Seeded
{
    explicit Seeded(int invoices)
        : user(f.user())
    {
        QElapsedTimer seeding;
        seeding.start();
        seed(user, invoices);
        std::printf("  %d invoices, %d items seeded in %.1f s\n", invoices, invoices * 3, seeding.elapsed() / 1000.0);
    }

    // The dashboard's read of its items or of its invoices.
    Measured read(bool items, int rows)
    {
        Measured m;
        m.reader = std::make_unique<Reader>();
        m.reader->base = QStringLiteral("http://127.0.0.1:%1").arg(f.backend().port());
        m.reader->anonKey = f.backend().anonKey().toUtf8();
        m.reader->token = user.client->auth().currentSession()->accessToken.toUtf8();
        m.reader->path = items
            ? QStringLiteral("/rest/v1/invoice_items?select=id,invoice_id,quantity,unit_price&order=id.asc")
            : QStringLiteral("/rest/v1/invoices?select=*&user_id=eq.%1&order=issue_date.asc.nullslast,id.asc")
                  .arg(user.id);
        m.rows = rows;
        m.counted = !items;
        return m;
    }

    BackendFixture f;
    BackendFixture::User &user;
};

void print(const char *what, const char *longTable, double longMs, double shortMs)
{
    std::printf("%-34s %8.2f ms at %s, %8.2f ms at 3,000: %5.2fx\n", what, longMs, longTable, shortMs,
                shortMs > 0 ? longMs / shortMs : 0.0);
}

void print(const char *rows, const char *longTable, const Figures &large, const Figures &small, bool counted)
{
    std::printf("%s\n", rows);
    print("first page", longTable, large.first, small.first);
    if (counted)
        print("first page, count=exact", longTable, large.firstCounted, small.firstCounted);
    print("in order, median page", longTable, large.inOrderMedian, small.inOrderMedian);
    print("in order, last page", longTable, large.inOrderLast, small.inOrderLast);
    print("8 in flight, per page", longTable, large.inFlightPerPage, small.inFlightPerPage);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Seeded shortItems(1000), shortInvoices(3000), longTable(100000);
    Measured reads[] = {shortItems.read(true, 3000), longTable.read(true, 300000), shortInvoices.read(false, 3000),
                        longTable.read(false, 100000)};
    for (int round = 0; round < kRounds; ++round) {
        for (Measured &m : reads)
            m.round();
    }
    print("invoice items (4 columns, by id)", "300,000", reads[1].figures(), reads[0].figures(), false);
    print("invoices (every column, by issue date)", "100,000", reads[3].figures(), reads[2].figures(), true);
    return 0;
}

// Pages of 1,000 invoice items over the local backend's REST interface, on a
// table of 3,000 items (1,000 invoices) and of 300,000 (100,000 invoices):
//  - the first page alone;
//  - every page one after another, as a client that waits for each reads
//    them: the median page and the last (served after the page before it);
//  - every page with 8 in flight: the whole read over the number of pages.
// Each figure of the long table is printed beside the same figure of the short
// one, with their ratio: a page that costs the same however many rows come
// before it prints 1x. The replies are read as bytes, not parsed, so that
// the figures are the backend's. Medians of a few rounds; asserts nothing. Run
// a Release build.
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

void seed(BackendFixture::User &user, int invoices)
{
    for (int batch = 0; batch < invoices / 1000; ++batch) {
        QList<Row> rows;
        for (int i = 0; i < 1000; ++i) {
            const int n = batch * 1000 + i;
            rows << Row{{"user_id", user.id},
                        {"invoice_number", QStringLiteral("INV-%1").arg(n)},
                        {"customer_name", QStringLiteral("Customer %1").arg(n % 300)},
                        {"status", "sent"},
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

    QNetworkRequest page(int offset) const
    {
        QNetworkRequest request(QUrl(base + QStringLiteral("/rest/v1/invoice_items?select=id,invoice_id,quantity,"
                                                           "unit_price&order=id.asc&limit=%1&offset=%2")
                                                .arg(kPage)
                                                .arg(offset)));
        request.setRawHeader("apikey", anonKey);
        request.setRawHeader("Authorization", "Bearer " + token);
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
    double inOrderMedian = 0;
    double inOrderLast = 0;
    double inFlightPerPage = 0;
};

Figures measure(int invoices)
{
    BackendFixture f;
    BackendFixture::User &user = f.user();
    QElapsedTimer seeding;
    seeding.start();
    seed(user, invoices);
    std::printf("  %d invoices, %d items seeded in %.1f s\n", invoices, invoices * 3, seeding.elapsed() / 1000.0);
    Reader reader;
    reader.base = QStringLiteral("http://127.0.0.1:%1").arg(f.backend().port());
    reader.anonKey = f.backend().anonKey().toUtf8();
    reader.token = user.client->auth().currentSession()->accessToken.toUtf8();
    std::vector<int> all;
    for (int offset = 0; offset < invoices * 3; offset += kPage)
        all.push_back(offset);

    std::vector<double> first, inOrderMedian, inOrderLast, inFlight;
    double wall = 0;
    reader.read({0}, 1, &wall); // warms the connection and the page cache
    for (int round = 0; round < kRounds; ++round) {
        first.push_back(reader.read({0}, 1, &wall).front());
        const std::vector<double> pages = reader.read(all, 1, &wall);
        inOrderMedian.push_back(median(pages));
        inOrderLast.push_back(pages.back());
        reader.read(all, kInFlight, &wall);
        inFlight.push_back(wall / double(all.size()));
    }
    return {median(first), median(inOrderMedian), median(inOrderLast), median(inFlight)};
}

void print(const char *what, double longTable, double shortTable)
{
    std::printf("%-34s %8.2f ms at 300,000 items, %8.2f ms at 3,000: %5.2fx\n", what, longTable, shortTable,
                shortTable > 0 ? longTable / shortTable : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Figures small = measure(1000);
    const Figures large = measure(100000);
    print("first page", large.first, small.first);
    print("in order, median page", large.inOrderMedian, small.inOrderMedian);
    print("in order, last page", large.inOrderLast, small.inOrderLast);
    print("8 in flight, per page", large.inFlightPerPage, small.inFlightPerPage);
    return 0;
}

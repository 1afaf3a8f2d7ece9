// Reads and writes whose filters would work for long: each stops at the
// statement deadline or at the regular expression's match limit, off the
// event loop once it needs more than a slice of it, and another user's
// one-row read is answered while it runs.
#include "wire_client.h"

#include "support/test_main.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

QByteArray enc(const QByteArray &text)
{
    return QUrl::toPercentEncoding(QString::fromUtf8(text));
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TstStatementDeadline : public QObject
{
    Q_OBJECT

private slots:
    // `rows` rows of the attacker with `column` set to `value`, then one read
    // filtered by `filter`, under a statement deadline of `deadlineMs` (0: the
    // default). `status` and `code` are its answer ("" for a success). A read
    // that runs to its deadline is still running when the other user's read
    // is answered; the others may end first, being quick.
    void othersAreServedDuringALongFilter_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        // Each row makes the pattern try every way of matching its run of a's.
        const QByteArray backtracking = "name=match." + enc("^(a|a)*$");
        QTest::newRow("regex, past the match limit on each row")
            << 1000 << "name" << QString(24, 'a') + '!' << backtracking << 0 << 400 << "2201B";
        QTest::newRow("regex, under the match limit on each row")
            << 4000 << "name" << QString(17, 'a') + '!' << backtracking << 2000 << 500 << "57014";
        QTest::newRow("like, literal pattern over a megabyte")
            << 1 << "notes" << QString(1 << 20, 'a') << "notes=like.*" + QByteArray(9998, 'a') + "b*" << 0 << 200
            << "";
        QTest::newRow("like, pattern with wildcards over a megabyte")
            << 1 << "notes" << QString(1 << 20, 'a') << "notes=like.*" + QByteArray("a_").repeated(4999) + "b*" << 0
            << 500 << "57014";
    }
    void othersAreServedDuringALongFilter()
    {
        QFETCH(int, rows);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QByteArray, filter);
        QFETCH(int, deadlineMs);
        QFETCH(int, status);
        QFETCH(QString, code);

        WireBackend b;
        if (deadlineMs > 0)
            b.backend.setStatementTimeout(std::chrono::milliseconds(deadlineMs));
        const WireUser attacker = b.signUp("attacker@example.com");
        const WireUser other = b.signUp("other@example.com");
        QJsonArray body;
        for (int i = 0; i < rows; ++i)
            body << QJsonObject{{"user_id", attacker.id}, {column, value}};
        QCOMPARE(b.request("POST", "/rest/v1/customers", json(body), WireBackend::as(attacker)).status, 201);
        QVERIFY(!b.insert(other, "customers", {{"user_id", other.id}, {"name", "mine"}}).isEmpty());

        QElapsedTimer attackTime;
        attackTime.start();
        QNetworkReply *attack = b.start("GET", "/rest/v1/customers?select=id&" + filter, attacker);
        QElapsedTimer otherTime;
        otherTime.start();
        const WireReply mine = b.request("GET", "/rest/v1/customers?select=name", {}, WireBackend::as(other));
        const qint64 otherMs = otherTime.elapsed();
        QCOMPARE(mine.status, 200);
        QCOMPARE(mine.body, QByteArray("[{\"name\":\"mine\"}]"));
        const bool stillRunning = !attack->isFinished();
        QVERIFY(QTest::qWaitFor([&] { return attack->isFinished(); }, 30000));
        qInfo("attack answered %d after %lld ms; the other read took %lld ms", statusOf(attack),
              attackTime.elapsed(), otherMs);
        if (code == "57014")
            QVERIFY2(stillRunning, "the other user's read waited for the long one");
        QCOMPARE(statusOf(attack), status);
        const QJsonDocument answer = QJsonDocument::fromJson(attack->readAll());
        if (code.isEmpty()) {
            QCOMPARE(answer.array(), QJsonArray());
        } else {
            QCOMPARE(answer.object().value("code").toString(), code);
            if (code == "57014")
                QCOMPARE(answer.object().value("message").toString(),
                         QString("canceling statement due to statement timeout"));
        }
        attack->deleteLater();
    }

    // Reads run beside the event loop, side by side: while one user's read
    // works for seconds (here it never moves to the long reads' worker),
    // another user's read is answered.
    void readsRunSideBySide()
    {
        WireBackend b;
        b.backend.setStatementTimeout(std::chrono::seconds(4));
        b.backend.setEventLoopSlice(std::chrono::hours(1));
        const WireUser slow = b.signUp("slow@example.com");
        const WireUser other = b.signUp("other@example.com");
        QVERIFY(!b.insert(slow, "customers", {{"user_id", slow.id}, {"name", "long"}, {"notes", QString(1 << 20, 'a')}})
                     .isEmpty());
        QVERIFY(!b.insert(other, "customers", {{"user_id", other.id}, {"name", "short"}}).isEmpty());

        const int offTheLoop = b.backend.longRequestCount();
        const QByteArray pattern = '*' + QByteArray("a_").repeated(2500) + "b*";
        QNetworkReply *first = b.start("GET", "/rest/v1/customers?select=id&notes=like." + pattern, slow);
        QTest::qWait(200);
        QNetworkReply *second = b.start("GET", "/rest/v1/customers?select=name", other);
        QVERIFY(QTest::qWaitFor([&] { return second->isFinished(); }, 10000));
        QVERIFY2(!first->isFinished(), "the long read ended before the short one");
        QCOMPARE(statusOf(second), 200);
        QCOMPARE(QJsonDocument::fromJson(second->readAll()).array().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return first->isFinished(); }, 30000));
        QCOMPARE(QJsonDocument::fromJson(first->readAll()).object().value("code").toString(), QString("57014"));
        QCOMPARE(b.backend.longRequestCount(), offTheLoop);
        first->deleteLater();
        second->deleteLater();
    }

    // A read that waits on the worker behind a long one still has the whole
    // statement deadline once it runs: the hosted server counts a statement's
    // own running time, not the time it was queued. The second read's
    // deadline is shorter than the first read's run, so counted from its
    // arrival it would pass while it waits.
    void waitingForTheWorkerDoesNotCount()
    {
        WireBackend b;
        b.backend.setStatementTimeout(std::chrono::seconds(4));
        const WireUser slow = b.signUp("slow@example.com");
        const WireUser other = b.signUp("other@example.com");
        QVERIFY(!b.insert(slow, "customers", {{"user_id", slow.id}, {"name", "long"}, {"notes", QString(1 << 20, 'a')}})
                     .isEmpty());
        QJsonArray body;
        for (int i = 0; i < 300; ++i)
            body << QJsonObject{{"user_id", other.id}, {"name", QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0'))}};
        QCOMPARE(b.request("POST", "/rest/v1/customers", json(body), WireBackend::as(other)).status, 201);
        // Every read of more than a few rows goes to the worker, one after another.
        b.backend.setEventLoopSlice(std::chrono::milliseconds(0));

        const int offTheLoop = b.backend.longRequestCount();
        const QByteArray pattern = '*' + QByteArray("a_").repeated(2500) + "b*";
        QNetworkReply *first = b.start("GET", "/rest/v1/customers?select=id&notes=like." + pattern, slow);
        QVERIFY(QTest::qWaitFor([&] { return b.backend.longRequestCount() == offTheLoop + 1; }, 10000));
        b.backend.setStatementTimeout(std::chrono::milliseconds(1500));
        QNetworkReply *second = b.start("GET", "/rest/v1/customers?select=name&order=name.asc", other);
        QVERIFY(QTest::qWaitFor([&] { return b.backend.longRequestCount() == offTheLoop + 2; }, 10000));
        QVERIFY2(!first->isFinished(), "the first read ended before the second queued behind it");

        QVERIFY(QTest::qWaitFor([&] { return first->isFinished() && second->isFinished(); }, 30000));
        QCOMPARE(statusOf(first), 500);
        QCOMPARE(QJsonDocument::fromJson(first->readAll()).object().value("code").toString(), QString("57014"));
        const QByteArray answer = second->readAll();
        QVERIFY2(statusOf(second) == 200, answer.constData());
        const QJsonArray names = QJsonDocument::fromJson(answer).array();
        QCOMPARE(names.size(), 300);
        QCOMPARE(names.last().toObject().value("name").toString(), QString("c299"));
        first->deleteLater();
        second->deleteLater();
    }
};

VORMELD_TEST_MAIN(TstStatementDeadline)
#include "tst_statement_deadline.moc"

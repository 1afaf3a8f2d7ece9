// Password guesses: how the local backend slows them down without letting
// any local client lock other accounts out.

#include "wire_client.h"

#include "localbackend/auth_api.h"
#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QtTest>

#include <algorithm>

using namespace vormeld;
using namespace vormeld::test;

class TstThrottle : public QObject
{
    Q_OBJECT

private slots:
    // Password guesses are counted per e-mail address, wrong current
    // passwords of a change with wrong sign-ins; past the free ones each
    // waits longer, and nobody else's account is touched.
    void passwordGuessesAreThrottledPerAddress()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser ann = b.signUp("ann@example.com");
        const WireUser bob = b.signUp("bob@example.com");
        auto signIn = [&](const QString &email, const QString &password) {
            return b.request("POST", "/auth/v1/token?grant_type=password",
                             json({{"email", email}, {"password", password}}), version);
        };
        auto change = [&](const QString &current) {
            return b.request("PUT", "/auth/v1/user", json({{"password", "better-secret"}, {"current_password", current}}),
                             WireBackend::as(ann, version));
        };
        const int free = localbackend::maxSignInFailuresPerEmail;
        for (int i = 0; i < free; ++i) {
            const WireReply r = i % 2 ? change("wrong-" + QString::number(i)) : signIn(ann.email, "wrong");
            QCOMPARE(r.status, 400);
        }
        // Both roads are closed to the address now, the right password too.
        QCOMPARE(signIn(ann.email, ann.password).status, 429);
        const WireReply refused = change(ann.password);
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.object().value("code").toString(), QString("over_request_rate_limit"));
        // Another account is not.
        QCOMPARE(signIn(bob.email, bob.password).status, 200);

        // After the first delay one guess is checked; a wrong one doubles the delay.
        clock.advance(localbackend::signInDelay(free) + std::chrono::seconds(1));
        QCOMPARE(signIn(ann.email, "wrong").status, 400);
        QCOMPARE(localbackend::signInDelay(free + 1), 2 * localbackend::signInDelay(free));
        clock.advance(localbackend::signInDelay(free + 1) - std::chrono::seconds(2));
        QCOMPARE(signIn(ann.email, ann.password).status, 429);
        clock.advance(std::chrono::seconds(3));
        QCOMPARE(signIn(ann.email, ann.password).status, 200);
        // The right password starts the count again.
        QCOMPARE(signIn(ann.email, "wrong").status, 400);
        QCOMPARE(signIn(ann.email, ann.password).status, 200);
        QCOMPARE(localbackend::signInDelay(1000), std::chrono::seconds(localbackend::maxSignInDelay));
    }

    // Every local client comes from 127.0.0.1: guesses at many addresses
    // must not refuse an account nobody guessed at.
    void guessesAtManyAddressesLockNobodyElseOut()
    {
        WireBackend b;
        const WireUser owner = b.signUp("owner@example.com");
        // More than sixty, all on their way at once (the checks run side by side).
        QNetworkAccessManager nam;
        std::vector<std::unique_ptr<QNetworkReply>> guesses;
        for (int i = 0; i < 61; ++i) {
            QNetworkRequest request(b.url("/auth/v1/token?grant_type=password"));
            request.setRawHeader("apikey", b.anonKey());
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            guesses.emplace_back(nam.post(
                request, json({{"email", QStringLiteral("nobody%1@example.com").arg(i)}, {"password", "guess"}})));
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(guesses.begin(), guesses.end(), [](const auto &r) { return r->isFinished(); }); },
            120000));
        for (const auto &r : guesses)
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        QCOMPARE(b.request("POST", "/auth/v1/token?grant_type=password",
                           json({{"email", owner.email}, {"password", owner.password}}), version)
                     .status,
                 200);
    }
};

VORMELD_TEST_GUILESS_MAIN(TstThrottle)
#include "tst_throttle.moc"

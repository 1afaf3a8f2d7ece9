/*
 * Exercises the provider container through its public calls: when a member is created, shared,
 * rebuilt and disposed, and what its watchers are told. The fakes enter through overridden
 * providers, and their counters show how often a stream was opened or closed. Time passes only
 * through ManualClock, while auto-disposal and the deletion of replaced notifiers wait for a turn
 * of the event loop, which the tests run with processEvents(). Sources, clocks and logs are
 * declared before the container, because its teardown still calls into them.
 */
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/state/providers.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QTest>

#include <map>

using namespace std::chrono_literals;
using namespace vormeld;

namespace {

// A stream whose subscriptions the test can count and feed.
struct FakeSource
{
    // Doubles as the id of the newest subscription, so ids start at 1 and are not reused.
    int opened = 0;
    int closed = 0;
    std::map<int, Stream<int>::DataFn> sinks;
    std::map<int, Stream<int>::ErrorFn> errorSinks;

    // Registers a data and an error callback under a fresh id for each subscription, and the
    // returned Subscription removes both. The closures hold `this`, so the source has to outlive
    // the subscriptions made from it.
    Stream<int> stream()
    {
        return Stream<int>([this](Stream<int>::DataFn onData, Stream<int>::ErrorFn onError) {
            const int id = ++opened;
            sinks[id] = std::move(onData);
            errorSinks[id] = std::move(onError);
            return Subscription([this, id] {
                ++closed;
                sinks.erase(id);
                errorSinks.erase(id);
            });
        });
    }
    void push(int v)
    {
        // The loop walks a copy because a callback may close its subscription, which erases from
        // `sinks` and would invalidate the iterator.
        for (const auto &[id, fn] : std::map(sinks))
            fn(v);
    }
    void fail(const QString &message)
    {
        // The copy is needed for the same reason as in push(); errors travel as exception
        // pointers, as they would from a throwing producer.
        for (const auto &[id, fn] : std::map(errorSinks))
            fn(std::make_exception_ptr(AppException(message)));
    }
};

// Fakes reach the providers the way the application's do: through overridden
// providers whose own value is unusable.
const auto sourceProvider =
    Provider<FakeSource *>([](Ref &) -> FakeSource * { throw AppException(QStringLiteral("no source")); });
const auto clockProvider = Provider<Clock *>([](Ref &) -> Clock * { throw AppException(QStringLiteral("no clock")); });

Stream<int> sourceStream(Ref &ref)
{
    return ref.watch(sourceProvider)->stream();
}
const auto autoStreamProvider = StreamProvider<int>(sourceStream, Lifetime::AutoDispose);
const auto keptStreamProvider = StreamProvider<int>(sourceStream);
const auto selfKeptStreamProvider = StreamProvider<int>(
    [](Ref &ref) {
        // Cancels the effect of the AutoDispose lifetime below, so this member stays even when
        // nobody watches it.
        ref.keepAlive();
        return sourceStream(ref);
    },
    Lifetime::AutoDispose);
// The rows of streamMemberLifetime_data() refer to these by index, so a change of order here must
// be made there too.
const StreamProvider<int> *const kStreams[] = {&autoStreamProvider, &keptStreamProvider, &selfKeptStreamProvider};

// Turns a state into text that a whole sequence can be compared against. An error is shown first
// and carries the last good value, as in "error(Exception: gone;2)"; a refresh shows it too, as in
// "loading(1)".
QString describe(const AsyncValue<int> &v)
{
    const QString value = v.hasValue() ? QString::number(*v.valueOrNull()) : QString();
    if (v.hasError())
        return QStringLiteral("error(%1;%2)").arg(v.errorText(), value);
    if (v.isLoading())
        return v.isRefreshing() ? QStringLiteral("loading(%1)").arg(value) : QStringLiteral("loading");
    return QStringLiteral("data(%1)").arg(value);
}

struct Counter
{
    int n = 0;
    // Equality decides whether a new state is published, as the repeated set(1) in
    // aNotifierChangeReachesEachWatcherOnce() shows.
    bool operator==(const Counter &) const = default;
};

// A notifier with a delayed write, which counts its own destruction in a variable owned by the
// test. QObject is a base so that QPointer can tell whether the notifier still exists.
class CounterNotifier : public QObject, public StateNotifier<Counter>
{
public:
    explicit CounterNotifier(Clock &clock, int *destroyed) : StateNotifier({}), m_clock(clock), m_destroyed(destroyed) {}
    ~CounterNotifier() override { ++*m_destroyed; }

    void set(int n) { setState({n}); }
    QCoro::Task<> setLater(int n)
    {
        // The pointer lives in the coroutine's frame and becomes null when the notifier is
        // destroyed. After the delay it has to be checked before any member is used, because
        // `this` may dangle by then.
        QPointer self = this;
        co_await m_clock.delay(100ms);
        if (!self)
            co_return;
        set(n);
    }

private:
    Clock &m_clock;
    int *m_destroyed;
};

struct CompositeKey
{
    QString kind;
    qint64 id;
    bool operator==(const CompositeKey &) const = default;
};
// Every key collides, so only == can tell members apart.
size_t qHash(const CompositeKey &, size_t = 0)
{
    return 7;
}

// Checks that a family member is identified by its family and an equal key. The create function
// returns a running number, so the value read tells which build produced it: `a` is the first, `b`
// the second, and a rebuilt `a` the third.
template<typename K>
void checkFamilySharing(const K &a, const K &equalToA, const K &b)
{
    int created = 0;
    const auto family = Provider<int>::family<K>([&created](Ref &, const K &) { return ++created; });
    const auto otherFamily = Provider<int>::family<K>([](Ref &, const K &) { return -1; });
    // A copied family still leads to the same members, whereas otherFamily has its own even for
    // the same key.
    const auto familyCopy = family;
    ProviderContainer c;
    QCOMPARE(c.read(family(a)), 1);
    QCOMPARE(c.read(family(equalToA)), 1);
    QCOMPARE(c.read(familyCopy(a)), 1);
    QCOMPARE(c.read(family(b)), 2);
    QCOMPARE(c.read(otherFamily(a)), -1);
    // Invalidating through an equal key reaches the member that was made with `a`, and `b` keeps
    // its 2.
    c.invalidate(family(equalToA));
    QCOMPARE(c.read(family(a)), 3);
    QCOMPARE(c.read(family(b)), 2);
}

QCoro::Task<int> loadNumber(Clock &clock, int n, bool fail)
{
    // The failure comes after the delay, so a watcher sees loading first and the error later. The
    // clock is held by reference and must outlive the task.
    co_await clock.delay(100ms);
    if (fail)
        throw AppException(QStringLiteral("boom"));
    co_return n * 10;
}

} // namespace

class TestProviders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void streamMemberLifetime_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("closesWhenUnwatched");
        QTest::newRow("auto-dispose") << 0 << true;
        QTest::newRow("kept alive") << 1 << false;
        QTest::newRow("auto-dispose, ref.keepAlive") << 2 << false;
    }
    void streamMemberLifetime()
    {
        QFETCH(int, which);
        QFETCH(bool, closesWhenUnwatched);
        const auto &provider = *kStreams[which];
        FakeSource source;
        ProviderContainer c({override(sourceProvider, &source)});
        // Creating the container opens nothing; the stream is subscribed on the first watch.
        QCOMPARE(source.opened, 0);

        auto first = std::make_unique<QObject>();
        QStringList seen;
        // watch() returns the current state and calls back only for later ones, which is why
        // "loading" does not appear in `seen`.
        QCOMPARE(describe(c.watch(provider, first.get(), [&](const AsyncValue<int> &v) { seen << describe(v); })),
                 QStringLiteral("loading"));
        QCOMPARE(source.opened, 1);
        source.push(5);
        QCOMPARE(seen, QStringList{QStringLiteral("data(5)")});

        auto second = std::make_unique<QObject>();
        // The second watcher gets the cached 5 at once and shares the open subscription.
        QCOMPARE(c.watch(provider, second.get(), [](const AsyncValue<int> &) {}).value(), 5);
        QCOMPARE(source.opened, 1);

        first.reset();
        QCoreApplication::processEvents();
        // One watcher remains, so even the auto-disposed stream stays open.
        QCOMPARE(source.closed, 0);
        second.reset();
        QCOMPARE(source.closed, 0); // deferred by one turn
        QCoreApplication::processEvents();
        QCOMPARE(source.closed, closesWhenUnwatched ? 1 : 0);

        source.push(6); // reaches nobody: the watchers are gone
        QCOMPARE(seen.size(), 1);
        QObject third;
        const auto again = c.watch(provider, &third, [](const AsyncValue<int> &) {});
        // A kept stream took in the 6 while nobody watched, so a new watcher finds data(6) without
        // a second subscription. The disposed one is opened again and starts over at loading.
        QCOMPARE(source.opened, closesWhenUnwatched ? 2 : 1);
        QCOMPARE(describe(again), closesWhenUnwatched ? QStringLiteral("loading") : QStringLiteral("data(6)"));
    }

    void rewatchWithinTheTurnKeepsTheMember()
    {
        FakeSource source;
        ProviderContainer c({override(sourceProvider, &source)});
        auto first = std::make_unique<QObject>();
        c.watch(autoStreamProvider, first.get(), [](const AsyncValue<int> &) {});
        source.push(1);
        first.reset();
        QObject second; // e.g. the next page, built in the same turn
        QCOMPARE(c.watch(autoStreamProvider, &second, [](const AsyncValue<int> &) {}).value(), 1);
        // The first watcher's departure scheduled a disposal check, and by the time it runs the
        // member is watched again. The second turn would catch a disposal that was merely
        // postponed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(source.opened, 1);
        QCOMPARE(source.closed, 0);
    }

    void invalidateReopensAWatchedStream()
    {
        FakeSource source;
        ProviderContainer c({override(sourceProvider, &source)});
        QObject context;
        QStringList seen;
        c.watch(autoStreamProvider, &context, [&](const AsyncValue<int> &v) { seen << describe(v); });
        source.push(1);
        c.invalidate(autoStreamProvider);
        // The old subscription is closed and the new one opened inside invalidate() itself; no
        // turn of the event loop is needed.
        QCOMPARE(source.closed, 1);
        QCOMPARE(source.opened, 2);
        source.push(2);
        source.fail(QStringLiteral("gone"));
        // The state keeps the last value across the reopening and also beside the error, so a page
        // can go on showing it.
        QCOMPARE(seen, (QStringList{QStringLiteral("data(1)"), QStringLiteral("loading(1)"), QStringLiteral("data(2)"),
                                    QStringLiteral("error(Exception: gone;2)")}));
        // refresh() returns the state after the restart. The 2 has survived both the error and the
        // new subscription.
        QCOMPARE(describe(c.refresh(autoStreamProvider)), QStringLiteral("loading(2)"));
        QCOMPARE(source.opened, 3);
        // Three subscriptions were opened in all, and only the newest may still be registered.
        QCOMPARE(source.sinks.size(), size_t(1));
    }

    void invalidateDisposesAnUnwatchedMember()
    {
        int created = 0;
        int disposed = 0;
        const auto provider = Provider<int>([&](Ref &ref) {
            ref.onDispose([&] { ++disposed; });
            return ++created;
        });
        ProviderContainer c;
        QCOMPARE(c.read(provider), 1);
        c.invalidate(provider);
        QCOMPARE(disposed, 1);
        QCOMPARE(created, 1); // nobody watches it: made again only when read
        QCOMPARE(c.read(provider), 2);
    }

    void equalKeysShareOneMember()
    {
        // The second key is assembled at run time, so it equals the first by content and not by
        // sharing its data.
        checkFamilySharing<QString>(QStringLiteral("c-1"), QString::fromLatin1("c-") + QLatin1Char('1'),
                                    QStringLiteral("c-2"));
        // A failed QCOMPARE returns from the helper only, so the test has to stop itself before
        // trying the next key type.
        if (QTest::currentTestFailed())
            return;
        checkFamilySharing<qint64>(42, 42, 43);
        if (QTest::currentTestFailed())
            return;
        checkFamilySharing<CompositeKey>({QStringLiteral("inbox"), 1}, {QStringLiteral("inbox"), 1},
                                         {QStringLiteral("inbox"), 2});
    }

    void anOverrideWins()
    {
        const auto versionProvider = Provider<QString>([](Ref &) { return QStringLiteral("0.0.0"); });
        const auto bannerProvider = Provider<QString>([&](Ref &ref) { return QStringLiteral("v") + ref.watch(versionProvider); });
        const auto latestProvider = Provider<std::optional<QString>>([](Ref &) { return std::optional<QString>(); });
        const auto flagsProvider = Provider<bool>::family<QString>([](Ref &, const QString &) { return false; });
        // The co_return makes this lambda a coroutine, so the exception is stored in the task.
        // Nothing is awaited before the throw, which is why read() finds the error at once.
        const auto fetchProvider = FutureProvider<int>([](Ref &) -> QCoro::Task<int> {
            throw AppException(QStringLiteral("offline"));
            co_return 0;
        });

        {
            // A container without overrides shows what the providers give by themselves.
            ProviderContainer own;
            QCOMPARE(own.read(bannerProvider), QStringLiteral("v0.0.0"));
            QVERIFY(!own.read(latestProvider));
            QCOMPARE(own.read(fetchProvider).errorText(), QStringLiteral("Exception: offline"));
        }
        // Overrides belong to this container alone. One may target a single family member, here
        // "on", and overrideWith() replaces the create function instead of the value.
        ProviderContainer c({override(versionProvider, QStringLiteral("2.0.0.0")),
                             override(latestProvider, QStringLiteral("2.1.0.0")),
                             override(flagsProvider(QStringLiteral("on")), true),
                             overrideWith(fetchProvider, [](Ref &) -> QCoro::Task<int> { co_return 7; })});
        QCOMPARE(c.read(versionProvider), QStringLiteral("2.0.0.0"));
        // The banner is not overridden itself; it picks up the new version through its watch.
        QCOMPARE(c.read(bannerProvider), QStringLiteral("v2.0.0.0"));
        QCOMPARE(c.read(latestProvider).value_or(QString()), QStringLiteral("2.1.0.0"));
        QCOMPARE(c.read(flagsProvider(QStringLiteral("on"))), true);
        // The other members of the family still run the original create function.
        QCOMPARE(c.read(flagsProvider(QStringLiteral("off"))), false);
        QCOMPARE(c.read(fetchProvider).value(), 7);
        c.invalidate(versionProvider); // an override is the provider's value, also after a rebuild
        QCOMPARE(c.read(versionProvider), QStringLiteral("2.0.0.0"));
    }

    void refWatchRebuildsTheDependent()
    {
        int builds = 0;
        int disposals = 0;
        const auto countProvider = StateProvider<int>([](Ref &) { return 1; });
        const auto doubledProvider = Provider<int>(
            [&](Ref &ref) {
                ++builds;
                ref.onDispose([&] { ++disposals; });
                return ref.watch(countProvider) * 2;
            },
            Lifetime::AutoDispose);
        ProviderContainer c;
        QObject context;
        QList<int> seen;
        // The initial 2 is the return value and is not sent to the callback, so `seen` starts with
        // the first change.
        QCOMPARE(c.watch(doubledProvider, &context, [&](int v) { seen << v; }), 2);
        c.setState(countProvider, 3);
        c.setState(countProvider, 3); // equal: nothing to publish
        QCOMPARE(seen, QList<int>{6});
        // One build for the first watch and one for the change to 3; the equal second write
        // triggered none.
        QCOMPARE(builds, 2);
        // The disposers of a build run when it is replaced, so their count stays one behind the
        // builds while the member lives.
        QCOMPARE(disposals, 1);
        c.invalidate(countProvider); // back to its first value
        QCOMPARE(seen, (QList<int>{6, 2}));
        QCOMPARE(builds, 3);
        c.invalidate(countProvider); // an equal value still rebuilds the dependent
        QCOMPARE(seen, (QList<int>{6, 2})); // which came out equal too: nothing to tell
        QCOMPARE(builds, 4);
        QCOMPARE(disposals, 3);
        QCOMPARE(c.read(countProvider), 1);
    }

    void anUnwatchedDependentReleasesItsStream()
    {
        FakeSource source;
        ProviderContainer c({override(sourceProvider, &source)});
        // While the stream is loading there is no value, so the label starts as "-1".
        const auto labelProvider = Provider<QString>(
            [](Ref &ref) { return QString::number(ref.watch(autoStreamProvider).valueOr(-1)); }, Lifetime::AutoDispose);
        auto context = std::make_unique<QObject>();
        QStringList seen;
        QCOMPARE(c.watch(labelProvider, context.get(), [&](const QString &v) { seen << v; }), QStringLiteral("-1"));
        source.push(4);
        QCOMPARE(seen, QStringList{QStringLiteral("4")});
        QCOMPARE(source.opened, 1);
        // With its context gone the label has no watcher left, and the label was the only one
        // watching the stream.
        context.reset();
        QCoreApplication::processEvents(); // the label goes, and with it the stream it watched
        QCOMPARE(source.closed, 1);
    }

    void aNotifierChangeReachesEachWatcherOnce()
    {
        ManualClock clock;
        int destroyed = 0;
        // The notifier takes the overridden clock by reference, so the clock has to outlive the
        // notifier.
        const auto counterProvider = StateNotifierProvider<CounterNotifier>(
            [&](Ref &ref) { return std::make_unique<CounterNotifier>(*ref.watch(clockProvider), &destroyed); });
        ProviderContainer c({override(clockProvider, &clock)});
        QObject context;
        QList<int> a, b;
        c.watch(counterProvider, &context, [&](const Counter &s) {
            a << s.n;
            // The condition holds for 2 only, so the nested set(3) does not trigger another one.
            if (s.n == 2)
                c.notifier(counterProvider).set(3); // a change made while the change is being delivered
        });
        // The final argument makes listen() report the current state right away, hence the 0 in
        // `b` before anything changes.
        c.listen(counterProvider, &context, [&](const Counter &s) { b << s.n; }, true);
        QCOMPARE(b, QList<int>{0});

        c.notifier(counterProvider).set(1);
        c.notifier(counterProvider).set(1); // equal record: not published again
        QCOMPARE(a, QList<int>{1});
        QCOMPARE(b, (QList<int>{0, 1}));
        // Watcher `a` is told 2 first and sets 3 from inside its callback. That newer state is
        // delivered to both, and the outer round then has nothing left to tell `b`.
        c.notifier(counterProvider).set(2);
        QCOMPARE(a, (QList<int>{1, 2, 3}));
        QCOMPARE(b, (QList<int>{0, 1, 3})); // the newest state once, never the outdated one after it
        QCOMPARE(c.read(counterProvider).n, 3);
    }

    void aDisposedNotifierWritesNothing()
    {
        ManualClock clock;
        int destroyed = 0;
        const auto counterProvider = StateNotifierProvider<CounterNotifier>(
            [&](Ref &ref) { return std::make_unique<CounterNotifier>(*ref.watch(clockProvider), &destroyed); },
            Lifetime::AutoDispose);
        ProviderContainer c({override(clockProvider, &clock)});
        auto context = std::make_unique<QObject>();
        QList<int> seen;
        c.watch(counterProvider, context.get(), [&](const Counter &s) { seen << s.n; });

        // Rebuilt while watched: the watcher moves to the new notifier.
        CounterNotifier &old = c.notifier(counterProvider);
        old.set(5);
        // The write is due at 100 ms, after the notifier has been replaced and destroyed.
        fireAndForget(old.setLater(8));
        // The replacement starts at 0, which the watcher is told straight away.
        c.invalidate(counterProvider);
        // The old notifier is disposed at once but deleted one turn later, so the reference can
        // still be used here. It dangles after the processEvents() below.
        QVERIFY(old.isDisposed());
        QCOMPARE(seen, (QList<int>{5, 0}));
        // A disposed notifier ignores the write instead of passing it to watchers that have moved
        // on.
        old.set(6);
        QCOMPARE(seen, (QList<int>{5, 0}));
        QCOMPARE(destroyed, 0);
        QCoreApplication::processEvents();
        QCOMPARE(destroyed, 1);
        clock.advance(100ms); // the old notifier's pending write finds it gone
        QCOMPARE(seen, (QList<int>{5, 0}));

        // Auto-disposed after its last watcher left, with a write still pending.
        fireAndForget(c.notifier(counterProvider).setLater(9));
        // This time the notifier is not replaced: the last watcher leaves, and the next turn
        // disposes of the member and destroys its notifier.
        context.reset();
        QCoreApplication::processEvents();
        QCOMPARE(destroyed, 2);
        // The second delay ends here, and setLater() finds its pointer null and returns.
        clock.advance(100ms);
        QCOMPARE(seen, (QList<int>{5, 0}));
    }

    // Ends a container while a stream is open, a future is suspended and a disposer still writes
    // state. The disposers have to run in order, and not one watcher may be called.
    void teardownRunsEveryDisposerAndSilencesCallbacks()
    {
        QStringList log;
        FakeSource source;
        ManualClock clock;
        const auto aProvider = Provider<int>([&](Ref &ref) {
            ref.onDispose([&] { log << QStringLiteral("a"); });
            return 1;
        });
        const auto bProvider = Provider<int>([&](Ref &ref) {
            ref.onDispose([&] { log << QStringLiteral("b1"); });
            // Two disposers on one member show the order within it: the one registered last runs
            // first.
            ref.onDispose([&] { log << QStringLiteral("b2"); });
            return ref.watch(aProvider) + 1;
        });
        const auto slowProvider = FutureProvider<int>::family<QString>([&](Ref &ref, const QString &key) -> QCoro::Task<int> {
            ref.onDispose([&] { log << QStringLiteral("slow"); });
            co_await ref.watch(clockProvider)->delay(100ms);
            // The captures and the key outlive the member; the Ref throws instead of
            // touching the container that is gone.
            const int length = key.size();
            // Reached when the clock advances after the container has been destroyed. The read
            // throws, so the task ends without a value.
            co_return length + ref.read(aProvider);
        });
        const auto flagProvider = StateProvider<int>([](Ref &) { return 0; });
        // The disposer below needs the container, which does not exist yet when the provider is
        // defined.
        ProviderContainer *live = nullptr;
        const auto writerProvider = Provider<int>([&](Ref &ref) {
            ref.onDispose([&] { live->setState(flagProvider, 1); }); // runs before the flag is torn down
            return 0;
        });
        QObject context;
        int callbacks = 0;
        {
            ProviderContainer c({override(sourceProvider, &source), override(clockProvider, &clock)});
            live = &c;
            // The flag is created before the writer, and teardown goes the other way, so the flag
            // still exists when the writer's disposer sets it.
            c.watch(flagProvider, &context, [&](int) { ++callbacks; });
            c.read(writerProvider);
            // Reading `b` creates `a` on the way, since `b` watches it.
            QCOMPARE(c.read(bProvider), 2);
            c.watch(autoStreamProvider, &context, [&](const AsyncValue<int> &) { ++callbacks; });
            c.watch(slowProvider(QStringLiteral("k")), &context, [&](const AsyncValue<int> &) { ++callbacks; });
        }
        // Dependents go before what they depend on, so `b` could still use `a` in its disposers.
        // The slow member was created later than both and goes first.
        QCOMPARE(log, (QStringList{QStringLiteral("slow"), QStringLiteral("b2"), QStringLiteral("b1"), QStringLiteral("a")}));
        QCOMPARE(source.closed, 1);
        // Completes the delay that the slow future was waiting on, to show that its late end calls
        // nobody.
        clock.advance(100ms);
        QCoreApplication::processEvents();
        QCOMPARE(callbacks, 0);
    }

    void aFutureKeepsItsValueWhileRefreshing()
    {
        ManualClock clock;
        int calls = 0;
        bool failNext = false;
        // The call number and the failure flag are passed by value when a load starts, so load 3
        // yields 30 whatever is changed afterwards.
        const auto numberProvider = FutureProvider<int>(
            [&](Ref &ref) { return loadNumber(*ref.watch(clockProvider), ++calls, failNext); }, Lifetime::AutoDispose);
        ProviderContainer c({override(clockProvider, &clock)});
        QObject context;
        QStringList seen;
        QCOMPARE(describe(c.watch(numberProvider, &context, [&](const AsyncValue<int> &v) { seen << describe(v); })),
                 QStringLiteral("loading"));
        clock.advance(100ms);
        // At 100 ms the second load starts, due at 200 ms. The value 10 stays visible while it
        // runs.
        c.invalidate(numberProvider);
        clock.advance(50ms);
        c.invalidate(numberProvider); // the second load's late answer must not win over the third
        // The time is now 200 ms: the replaced second load finishes with 20, which is dropped. The
        // third started at 150 ms and delivers 30 at 250 ms.
        clock.advance(50ms);
        clock.advance(50ms);
        failNext = true;
        c.invalidate(numberProvider);
        clock.advance(100ms);
        failNext = false;
        c.invalidate(numberProvider);
        clock.advance(100ms);
        // There is only one loading(10) although the future was invalidated twice, since the
        // second restart left the visible state unchanged. The failed load keeps 30, and the load
        // after it shows loading(30), not the old error.
        QCOMPARE(seen, (QStringList{QStringLiteral("data(10)"), QStringLiteral("loading(10)"),
                                    QStringLiteral("data(30)"), QStringLiteral("loading(30)"),
                                    QStringLiteral("error(Exception: boom;30)"), QStringLiteral("loading(30)"),
                                    QStringLiteral("data(50)")}));
    }

    void errorsOfCreateFunctions()
    {
        const auto plainProvider = Provider<int>([](Ref &) -> int { throw AppException(QStringLiteral("bad")); });
        // Without a co_ keyword this is an ordinary function, so the exception leaves it before
        // any task exists. It must still end up in the AsyncValue and not escape from read().
        const auto syncFutureProvider = FutureProvider<int>([](Ref &) -> QCoro::Task<int> {
            throw AppException(QStringLiteral("early"));
        });
        const auto dependentProvider = Provider<int>([&](Ref &ref) { return ref.watch(plainProvider) + 1; });
        ProviderContainer c;
        try {
            c.read(plainProvider);
            QFAIL("read() did not throw");
        } catch (const AppException &e) {
            QCOMPARE(e.text(), QStringLiteral("Exception: bad"));
        }
        // The error passes through ref.watch() and the dependent's create function up to the
        // reader.
        QVERIFY_THROWS_EXCEPTION(AppException, c.read(dependentProvider));
        const auto failed = c.read(syncFutureProvider);
        QVERIFY(failed.hasError());
        // The failure is known at once, so the state must not look as if a load were still
        // running.
        QVERIFY(!failed.isLoading());
        QCOMPARE(failed.errorText(), QStringLiteral("Exception: early"));
        // value() throws the stored error again when there is no value to return.
        QVERIFY_THROWS_EXCEPTION(AppException, failed.value());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"

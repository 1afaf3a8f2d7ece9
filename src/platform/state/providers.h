#pragma once

// Shared application state as providers.
//
// A provider is a declaration at namespace scope; the ProviderContainer holds the
// live states ("members"). The application has one container; each test makes
// its own, with overrides for the values or fakes it needs.
//
//   inline const auto repoProvider = Provider<std::shared_ptr<CustomerRepository>>(
//       [](Ref &) { return std::make_shared<CustomerRepository>(client()); });
//   inline const auto customersProvider = StreamProvider<QList<QVariantMap>>(
//       [](Ref &ref) { return ref.watch(repoProvider)->subscribeToCustomers(); },
//       Lifetime::AutoDispose);
//   inline const auto customerDetailProvider = FutureProvider<QVariantMap>::family<QString>(
//       [](Ref &ref, const QString &id) { return ref.read(repoProvider)->fetchCustomer(id); },
//       Lifetime::AutoDispose);
//   // in a screen's constructor:
//   showCustomers(container.watch(customersProvider, this,
//                                 [this](const AsyncValue<QList<QVariantMap>> &v) { showCustomers(v); }));
//
// Kinds (the create function's result -> what read/watch give):
//   Provider<T>                T                  -> T (a throwing create: read() rethrows)
//   FutureProvider<T>          QCoro::Task<T>     -> AsyncValue<T>
//   StreamProvider<T>          Stream<T>          -> AsyncValue<T> (subscription cancelled on dispose)
//   StateProvider<T>           T (initial value)  -> T, changed by container.setState(p, v)
//   StateNotifierProvider<N>   std::unique_ptr<N> -> N::State; container.notifier(p) gives N&
//
// Rules:
// - watch(p, context, fn) returns the current value and calls fn with every later
//   state until `context` is destroyed (no immediate call). listen() is the same
//   without the return value, and can call fn at once (fireImmediately).
// - A new state that is == to the current one is not published (types without ==
//   always publish). Each watcher gets each published state at most once; when a
//   callback changes the state again, the others get only the newest one.
// - ref.watch(q) inside a create function makes the member depend on q: every new
//   state of q, and q's invalidation, rebuilds it (its disposers run, then create
//   runs again).
// - invalidate(p) drops the state: a member that someone watches is rebuilt at once
//   and its dependents are rebuilt even when the new value is equal (a stream
//   closes and reopens; async watchers see loading, with the previous value kept,
//   then the new data); an unwatched member is disposed.
//   refresh(p) is invalidate(p) followed by read(p).
// - Lifetime::AutoDispose members are disposed one event-loop turn after their last
//   watcher leaves (a new watcher in that turn keeps them), unless their create
//   called ref.keepAlive(). Other members stay until the container is destroyed,
//   which runs every disposer, newest member first; no callback runs after that.
// - After a member is disposed its Ref throws on use (except onDispose, which then
//   runs at once), a notifier's setState() does nothing and isDisposed() is true;
//   the notifier object itself is deleted from the event loop, never while its own
//   code may be running. Notifiers with coroutines are QObjects and take
//   `QPointer self = this` before their first await.
// - watch/listen need a non-null context; to stop early, give a QObject of its own
//   and delete it.
// - Family keys need == and qHash (or std::hash): QString, qint64, simple structs.
// - A future's create may be a coroutine lambda: its captures and its family key
//   stay valid until the coroutine ends, even when the member is gone by then.
// - Everything runs on the UI thread.

#include "platform/state/provider_detail.h"

#include <unordered_map>

namespace vormeld {

// What a create function gets: the way to other providers and to its own lifetime.
// Valid for one run of the create function (until the member is rebuilt or disposed).
class Ref
{
public:
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    // The other provider's value; every new state of it rebuilds this member.
    template<typename P>
    typename P::Value watch(const P &provider);
    // The other provider's value, without a dependency.
    template<typename P>
    typename P::Value read(const P &provider);
    // Runs when this run's state is dropped (rebuild, dispose, container teardown);
    // disposers run newest first.
    void onDispose(std::function<void()> fn);
    // Keeps an auto-disposing member after its last watcher leaves.
    void keepAlive();
    ProviderContainer &container() const;

private:
    friend struct state_detail::Build;
    explicit Ref(state_detail::Build &build) : m_build(build) {}
    state_detail::Build &checked() const;

    state_detail::Build &m_build;
};

// Base of a state notifier: owns an immutable state record, replaced as a whole.
template<typename S>
class StateNotifier
{
public:
    using State = S;

    explicit StateNotifier(S initial) : m_state(std::move(initial)) {}
    virtual ~StateNotifier() = default;
    StateNotifier(const StateNotifier &) = delete;
    StateNotifier &operator=(const StateNotifier &) = delete;

    const S &state() const { return m_state; }
    bool isDisposed() const { return m_disposed; }

protected:
    // Publishes `next` to every watcher; does nothing once disposed.
    void setState(S next)
    {
        if (m_disposed)
            return;
        m_state = std::move(next);
        if (m_published)
            m_published();
    }

private:
    template<typename>
    friend class state_detail::NotifierMember;

    S m_state;
    bool m_disposed = false;
    std::function<void()> m_published;
};

template<typename T>
class Provider : public state_detail::Declaration<Provider<T>, T, state_detail::PlainMember<T>>
{
public:
    using state_detail::Declaration<Provider<T>, T, state_detail::PlainMember<T>>::Declaration;
};

template<typename T>
class FutureProvider
    : public state_detail::Declaration<FutureProvider<T>, QCoro::Task<T>, state_detail::FutureMember<T>>
{
public:
    using state_detail::Declaration<FutureProvider<T>, QCoro::Task<T>, state_detail::FutureMember<T>>::Declaration;
};

template<typename T>
class StreamProvider : public state_detail::Declaration<StreamProvider<T>, Stream<T>, state_detail::StreamMember<T>>
{
public:
    using state_detail::Declaration<StreamProvider<T>, Stream<T>, state_detail::StreamMember<T>>::Declaration;
};

template<typename T>
class StateProvider : public state_detail::Declaration<StateProvider<T>, T, state_detail::PlainMember<T>>
{
public:
    using state_detail::Declaration<StateProvider<T>, T, state_detail::PlainMember<T>>::Declaration;
};

template<typename N>
class StateNotifierProvider
    : public state_detail::Declaration<StateNotifierProvider<N>, std::unique_ptr<N>, state_detail::NotifierMember<N>>
{
public:
    using state_detail::Declaration<StateNotifierProvider<N>, std::unique_ptr<N>,
                                    state_detail::NotifierMember<N>>::Declaration;
};

// A value or create function that replaces a provider's own in one container.
class ProviderOverride
{
private:
    friend class ProviderContainer;
    template<typename P>
    friend ProviderOverride overrideWith(const P &, typename P::Create);
    ProviderOverride(state_detail::MemberKey key, std::shared_ptr<const void> create)
        : m_key(std::move(key)), m_create(std::move(create))
    {
    }

    state_detail::MemberKey m_key;
    std::shared_ptr<const void> m_create; // a P::Create
};

// `provider` (or one family member) runs `create` instead of its own.
template<typename P>
ProviderOverride overrideWith(const P &provider, typename P::Create create)
{
    return ProviderOverride(provider.key(), std::make_shared<const typename P::Create>(std::move(create)));
}

// `provider` has `value` (plain and state providers).
template<typename P>
    requires std::same_as<typename P::Result, typename P::Value>
ProviderOverride override(const P &provider, typename P::Value value)
{
    return overrideWith(provider, [value](Ref &) { return value; });
}

class ProviderContainer
{
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // Null once this container is destroyed. A coroutine that reaches the
    // container across a wait takes this before its first wait and checks it
    // after each.
    QPointer<const QObject> alive() const { return &m_guard; }

    // The current value, creating the member if needed; no subscription.
    template<typename P>
    typename P::Value read(const P &provider)
    {
        return member(provider).get();
    }

    // The current value; `onChange` gets every later state until `context` is destroyed.
    template<typename P>
    typename P::Value watch(const P &provider, QObject *context,
                            std::function<void(const typename P::Value &)> onChange)
    {
        auto &m = member(provider);
        m.addWatcher(context, [&m, onChange = std::move(onChange)] {
            if (m.value) {
                const typename P::Value v = *m.value;
                onChange(v);
            }
        });
        return m.get();
    }

    // Like watch, for side effects: no value returned; with `fireImmediately`,
    // `onChange` also gets the current value at once.
    template<typename P>
    void listen(const P &provider, QObject *context, std::function<void(const typename P::Value &)> onChange,
                bool fireImmediately = false)
    {
        const auto current = watch(provider, context, onChange);
        if (fireImmediately)
            onChange(current);
    }

    template<typename P>
    void invalidate(const P &provider)
    {
        invalidateKey(provider.key());
    }

    // invalidate, then read.
    template<typename P>
    typename P::Value refresh(const P &provider)
    {
        invalidate(provider);
        return read(provider);
    }

    template<typename T>
    void setState(const StateProvider<T> &provider, T value)
    {
        member(provider).set(std::move(value));
    }

    // The notifier of the member's current run (replaced when it is rebuilt, so
    // read it again rather than keeping the reference across turns).
    template<typename N>
    N &notifier(const StateNotifierProvider<N> &provider)
    {
        auto &m = member(provider);
        if (m.failure)
            std::rethrow_exception(m.failure);
        return *m.notifier;
    }

private:
    friend class Ref;
    friend class state_detail::MemberBase;
    using MemberBase = state_detail::MemberBase;
    using Build = state_detail::Build;

    template<typename P>
    typename P::Member &member(const P &provider)
    {
        using M = typename P::Member;
        if (MemberBase *found = find(provider.key()))
            return static_cast<M &>(*found);
        const auto replacement = overrideFor(provider.key());
        auto m = std::make_shared<M>(*this, provider.key(), provider.lifetime(),
                                     replacement ? std::static_pointer_cast<const typename P::Create>(replacement)
                                                 : provider.create());
        start(m);
        return *m;
    }

    MemberBase *find(const state_detail::MemberKey &key) const;
    std::shared_ptr<const void> overrideFor(const state_detail::MemberKey &key) const;
    void start(const std::shared_ptr<MemberBase> &member);
    void rebuild(MemberBase &member);
    void retire(const std::shared_ptr<Build> &build);
    void dispose(MemberBase &member);
    void invalidateKey(const state_detail::MemberKey &key);
    void addDependency(Build &build, MemberBase &dependency);
    void scheduleTurn();
    void turn();

    QObject m_guard; // context of posted work and watcher connections
    std::vector<ProviderOverride> m_overrides;
    std::unordered_map<state_detail::MemberKey, std::shared_ptr<MemberBase>, state_detail::MemberKeyHash> m_members;
    std::vector<std::shared_ptr<const void>> m_graveyard; // disposed runs and members, freed on the next turn
    quint64 m_lastOrder = 0;
    bool m_turnPosted = false;
};

template<typename P>
typename P::Value Ref::watch(const P &provider)
{
    auto &b = checked();
    auto &m = b.container.member(provider);
    b.container.addDependency(b, m);
    return m.get();
}

template<typename P>
typename P::Value Ref::read(const P &provider)
{
    return checked().container.read(provider);
}

} // namespace vormeld

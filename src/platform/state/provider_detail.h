#pragma once

// The machinery behind providers.h: members (the live states), their runs, keys
// and the declaration templates. Nothing here is meant to be used directly.

#include "platform/async/stream.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vormeld {

class ProviderContainer;
class Ref;

// How long a member stays once nothing watches it (see providers.h).
enum class Lifetime { KeepAlive, AutoDispose };

namespace state_detail {

struct Build;
class MemberBase;

template<typename K>
size_t hashKey(const K &key)
{
    if constexpr (requires { qHash(key, size_t(0)); })
        return qHash(key, size_t(0));
    else
        return std::hash<K>{}(key);
}

// Which member a provider object names: its declaration (shared by copies of the
// object) and, for a family, the key.
struct MemberKey
{
    std::shared_ptr<const void> identity;
    std::shared_ptr<const void> arg;
    size_t argHash = 0;
    bool (*sameArg)(const void *, const void *) = nullptr;

    static MemberKey fresh() { return {std::make_shared<const char>('\0')}; }
    template<typename K>
    static MemberKey forArg(std::shared_ptr<const void> identity, const K &key)
    {
        return {std::move(identity), std::make_shared<const K>(key), hashKey(key),
                [](const void *a, const void *b) { return *static_cast<const K *>(a) == *static_cast<const K *>(b); }};
    }
    bool operator==(const MemberKey &o) const
    {
        return identity == o.identity && (arg == o.arg || (arg && o.arg && sameArg(arg.get(), o.arg.get())));
    }
};

struct MemberKeyHash
{
    size_t operator()(const MemberKey &k) const
    {
        return std::hash<const void *>{}(k.identity.get()) ^ (k.argHash * 0x9e3779b97f4a7c15ull);
    }
};


// One run of a member's create function.
struct Build : std::enable_shared_from_this<Build>
{
    Build(ProviderContainer &c, MemberBase &m);
    ~Build();
    // Adds a disposer; on a disposed run it runs at once.
    void addDisposer(std::function<void()> fn);

    ProviderContainer &container;
    MemberBase *member; // used only while !disposed
    bool disposed = false;
    bool keepAlive = false;
    std::vector<std::function<void()>> disposers;
    std::vector<std::weak_ptr<MemberBase>> dependencies;
    // The create function: a coroutine of this run refers to its captures (and a
    // family's key), so they live as long as the run, not just the member.
    std::shared_ptr<const void> function;
    const std::unique_ptr<Ref> ref;
    std::shared_ptr<void> owned; // the notifier of a notifier member
};

// The live state of one provider (or family key) in a container.
class MemberBase : public std::enable_shared_from_this<MemberBase>
{
public:
    MemberBase(ProviderContainer &container, MemberKey key, Lifetime lifetime)
        : container(container), key(std::move(key)), lifetime(lifetime)
    {
    }
    virtual ~MemberBase() = default;
    MemberBase(const MemberBase &) = delete;
    MemberBase &operator=(const MemberBase &) = delete;

    // Runs the create function for `build` and sets the first state.
    virtual void run(Build &build) = 0;

    void addWatcher(QObject *context, std::function<void()> deliver);
    // Rebuilds the dependents, then tells the watchers about the new state.
    void publish();
    bool hasListeners() const { return !m_watchers.empty() || !dependents.empty(); }
    // An auto-disposing member nobody listens to or keeps alive.
    bool isUnused() const;

    ProviderContainer &container;
    const MemberKey key;
    const Lifetime lifetime;
    std::shared_ptr<Build> build;
    std::vector<MemberBase *> dependents; // members whose current build watches this one
    quint64 order = 0;                    // creation order, for teardown
    bool disposed = false;

private:
    friend class vormeld::ProviderContainer;
    struct Watcher
    {
        quint64 id;
        QPointer<QObject> context;
        std::function<void()> deliver;
        QMetaObject::Connection connection;
    };
    void removeWatcher(quint64 id);
    void dropWatchers();
    bool rebuildDependents(quint64 version);
    void notifyWatchers(quint64 version);

    std::vector<Watcher> m_watchers;
    quint64 m_version = 0;
    quint64 m_lastWatcherId = 0;
};

template<typename V, typename R>
class ValueMember : public MemberBase
{
public:
    using Value = V;
    using Create = std::function<R(Ref &)>;

    ValueMember(ProviderContainer &c, MemberKey k, Lifetime l, std::shared_ptr<const Create> create)
        : MemberBase(c, std::move(k), l), m_create(std::move(create))
    {
    }

    R call(Build &b) const
    {
        b.function = m_create;
        return (*m_create)(*b.ref);
    }

    V get() const
    {
        if (failure)
            std::rethrow_exception(failure);
        if (!value)
            throw std::logic_error("provider read while it is being created (circular dependency)");
        return *value;
    }
    void set(V next)
    {
        if (disposed)
            return;
        if constexpr (std::equality_comparable<V>) {
            if (!failure && value && *value == next)
                return;
        }
        failure = nullptr;
        value = std::move(next);
        publish();
    }
    void fail(std::exception_ptr error)
    {
        if (disposed)
            return;
        failure = error;
        value.reset();
        publish();
    }

    std::optional<V> value;
    std::exception_ptr failure;

private:
    const std::shared_ptr<const Create> m_create;
};

template<typename T>
class PlainMember final : public ValueMember<T, T>
{
public:
    using ValueMember<T, T>::ValueMember;
    void run(Build &b) override
    {
        try {
            T v = this->call(b);
            if (!b.disposed)
                this->set(std::move(v));
        } catch (...) {
            if (!b.disposed)
                this->fail(std::current_exception());
        }
    }
};

template<typename T, typename R>
class AsyncMember : public ValueMember<AsyncValue<T>, R>
{
public:
    using ValueMember<AsyncValue<T>, R>::ValueMember;

protected:
    // Loading and error states keep the last value.
    void settle(const Build &b, const AsyncValue<T> &next)
    {
        if (!b.disposed)
            this->set(next.withPrevious(this->value.value_or(AsyncValue<T>())));
    }
};

template<typename T>
class FutureMember final : public AsyncMember<T, QCoro::Task<T>>
{
public:
    using AsyncMember<T, QCoro::Task<T>>::AsyncMember;
    void run(Build &b) override
    {
        this->settle(b, AsyncValue<T>::loading());
        try {
            drive(b.shared_from_this(), this, this->call(b));
        } catch (...) {
            this->settle(b, AsyncValue<T>::error(std::current_exception()));
        }
    }

private:
    // Keeps the build (and the Ref the task refers to) alive until the task ends;
    // the member is touched only while the build is current.
    static QCoro::Task<> drive(std::shared_ptr<Build> b, FutureMember *m, QCoro::Task<T> task)
    {
        AsyncValue<T> result;
        try {
            result = AsyncValue<T>::data(co_await std::move(task));
        } catch (...) {
            result = AsyncValue<T>::error(std::current_exception());
        }
        if (!b->disposed) // else `m` may be gone
            m->settle(*b, result);
    }
};

template<typename T>
class StreamMember final : public AsyncMember<T, Stream<T>>
{
public:
    using AsyncMember<T, Stream<T>>::AsyncMember;
    void run(Build &b) override
    {
        this->settle(b, AsyncValue<T>::loading());
        try {
            const Stream<T> stream = this->call(b);
            const std::weak_ptr<Build> weak = b.weak_from_this();
            auto subscription = std::make_shared<Subscription>(stream.listen(
                [this, weak](const T &v) {
                    if (const auto live = weak.lock(); live && !live->disposed)
                        this->settle(*live, AsyncValue<T>::data(v));
                },
                [this, weak](const std::exception_ptr &e) {
                    if (const auto live = weak.lock(); live && !live->disposed)
                        this->settle(*live, AsyncValue<T>::error(e));
                }));
            b.addDisposer([subscription] { subscription->cancel(); });
        } catch (...) {
            this->settle(b, AsyncValue<T>::error(std::current_exception()));
        }
    }
};

template<typename N>
class NotifierMember final : public ValueMember<typename N::State, std::unique_ptr<N>>
{
public:
    using ValueMember<typename N::State, std::unique_ptr<N>>::ValueMember;
    void run(Build &b) override
    {
        notifier = nullptr;
        try {
            std::shared_ptr<N> made = this->call(b);
            if (b.disposed)
                return;
            N *n = made.get();
            b.owned = made;
            notifier = n;
            n->m_published = [this, n] { this->set(n->state()); };
            b.addDisposer([n] {
                n->m_disposed = true;
                n->m_published = nullptr;
            });
            this->set(n->state());
        } catch (...) {
            if (!b.disposed)
                this->fail(std::current_exception());
        }
    }

    N *notifier = nullptr;
};

template<typename Key, typename P>
class Family
{
public:
    using Create = std::function<typename P::Result(Ref &, const Key &)>;

    Family(Create create, Lifetime lifetime)
        : m_create(std::make_shared<const Create>(std::move(create))), m_lifetime(lifetime)
    {
    }

    // The member provider for `key`; equal keys name the same member.
    P operator()(const Key &key) const
    {
        return P([create = m_create, key](Ref &ref) { return (*create)(ref, key); }, m_lifetime,
                 MemberKey::forArg(m_create, key));
    }

private:
    std::shared_ptr<const Create> m_create;
    Lifetime m_lifetime;
};

template<typename Self, typename R, typename M>
class Declaration
{
public:
    using Result = R;
    using Create = std::function<R(Ref &)>;
    using Member = M;
    using Value = typename M::Value;

    explicit Declaration(Create create, Lifetime lifetime = Lifetime::KeepAlive, MemberKey key = MemberKey::fresh())
        : m_create(std::make_shared<const Create>(std::move(create))), m_lifetime(lifetime), m_key(std::move(key))
    {
    }

    // A keyed family: `family(key)` is the provider of that key's member.
    template<typename Key>
    static Family<Key, Self> family(typename Family<Key, Self>::Create create,
                                    Lifetime lifetime = Lifetime::KeepAlive)
    {
        return Family<Key, Self>(std::move(create), lifetime);
    }

    const std::shared_ptr<const Create> &create() const { return m_create; }
    Lifetime lifetime() const { return m_lifetime; }
    const MemberKey &key() const { return m_key; }

private:
    std::shared_ptr<const Create> m_create;
    Lifetime m_lifetime;
    MemberKey m_key;
};

} // namespace state_detail

} // namespace vormeld

/*
 * Keeps provider members alive, current and torn down in order. A changed state enters through
 * publish(), which has the container rebuild the dependents and then calls the watchers. A rebuild
 * installs a new Build and retires the old one: its disposers run at once, while the object waits
 * in m_graveyard for the queued turn(). That turn also disposes unused auto-dispose members. The
 * `disposed` flags are set before disposers run, so code still holding an old run can tell that it
 * has ended.
 */
#include "platform/state/providers.h"

#include "platform/async/fire_and_forget.h"

#include <algorithm>

namespace vormeld {

using state_detail::Build;
using state_detail::MemberBase;
using state_detail::MemberKey;

namespace {

// Screen callbacks and disposers are other people's code: one that throws is
// logged and the others still run.
template<typename Fn>
void guarded(const Fn &fn, const char *what)
{
    try {
        fn();
    } catch (...) {
        logUncaughtError(std::current_exception(), QString::fromLatin1(what));
    }
}

} // namespace

// Ref's constructor is private and open to Build as a friend, which std::make_unique is not, hence
// the plain new.
Build::Build(ProviderContainer &c, MemberBase &m) : container(c), member(&m), ref(new Ref(*this)) {}

// Defined here because Ref is an incomplete type in provider_detail.h, and the unique_ptr needs
// its full definition to delete it.
Build::~Build() = default;

void Build::addDisposer(std::function<void()> fn)
{
    if (disposed)
        fn();
    else
        disposers.push_back(std::move(fn));
}

// --- Ref ---

Build &Ref::checked() const
{
    if (m_build.disposed)
        throw std::logic_error("Ref used after its provider was disposed");
    return m_build;
}

void Ref::onDispose(std::function<void()> fn)
{
    // Skips checked() on purpose: on a disposed run addDisposer() calls `fn` at once instead of
    // throwing.
    m_build.addDisposer(std::move(fn));
}

void Ref::keepAlive()
{
    // The flag belongs to the run, so a rebuild starts without it and the create function has to
    // ask again.
    checked().keepAlive = true;
}

ProviderContainer &Ref::container() const
{
    return checked().container;
}

// --- MemberBase ---

void MemberBase::addWatcher(QObject *context, std::function<void()> deliver)
{
    Q_ASSERT(context);
    if (disposed)
        return;
    const quint64 id = ++m_lastWatcherId;
    // Using m_guard as receiver ends the connection with the container; dropWatchers() ends it
    // earlier, because the lambda holds a bare `this`.
    auto connection = QObject::connect(context, &QObject::destroyed, &container.m_guard,
                                       [this, id] { removeWatcher(id); });
    m_watchers.push_back({id, context, std::move(deliver), connection});
}

void MemberBase::removeWatcher(quint64 id)
{
    std::erase_if(m_watchers, [id](const Watcher &w) { return w.id == id; });
    if (isUnused())
        container.scheduleTurn();
}

void MemberBase::dropWatchers()
{
    for (const auto &w : m_watchers)
        QObject::disconnect(w.connection);
    m_watchers.clear();
}

bool MemberBase::isUnused() const
{
    return lifetime == Lifetime::AutoDispose && !hasListeners() && !(build && build->keepAlive);
}

void MemberBase::publish()
{
    if (disposed)
        return;
    const quint64 version = ++m_version;
    // Dependents come first, so a watcher that reads a dependent provider from its callback finds
    // it already rebuilt.
    if (rebuildDependents(version))
        notifyWatchers(version);
}

// A callback or rebuild that changes this state again starts a newer round, which
// reaches everyone; the older round then stops (returns false), so nobody gets an
// outdated state after a newer one.
bool MemberBase::rebuildDependents(quint64 version)
{
    const auto self = shared_from_this();
    // A copy is needed because each rebuild removes the dependent from `dependents` and its new
    // run may add it again; weak pointers show which ones have died meanwhile.
    std::vector<std::weak_ptr<MemberBase>> toRebuild;
    for (MemberBase *d : dependents)
        toRebuild.push_back(d->weak_from_this());
    for (const auto &weak : toRebuild) {
        const auto d = weak.lock();
        if (!d || d->disposed || std::find(dependents.begin(), dependents.end(), d.get()) == dependents.end())
            continue;
        container.rebuild(*d);
        // Example: round 5 rebuilds a dependent that sets this state again; m_version becomes 6,
        // the inner round does the work and round 5 ends here.
        if (disposed || m_version != version)
            return false;
    }
    return true;
}

void MemberBase::notifyWatchers(quint64 version)
{
    const auto self = shared_from_this();
    std::vector<quint64> ids;
    for (const auto &w : m_watchers)
        ids.push_back(w.id);
    // Goes by id, since callbacks can move or remove entries of m_watchers; watchers added during
    // the round are not in `ids` and wait for the next state.
    for (const quint64 id : ids) {
        const auto it = std::find_if(m_watchers.begin(), m_watchers.end(), [id](const Watcher &w) { return w.id == id; });
        if (it == m_watchers.end() || !it->context)
            continue;
        const auto deliver = it->deliver; // the callback may add or remove watchers
        guarded(deliver, "provider watcher");
        if (disposed || m_version != version)
            return;
    }
}

// --- ProviderContainer ---

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides) : m_overrides(std::move(overrides)) {}

ProviderContainer::~ProviderContainer()
{
    std::vector<std::shared_ptr<MemberBase>> all;
    for (const auto &entry : m_members)
        all.push_back(entry.second);
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a->order > b->order; });
    // First silence everything, so no disposer can make a callback run.
    for (const auto &m : all) {
        m->disposed = true;
        m->build->disposed = true;
        m->dropWatchers();
    }
    for (const auto &m : all)
        retire(m->build);
    m_members.clear();
    const auto dead = std::exchange(m_graveyard, {});
}

MemberBase *ProviderContainer::find(const MemberKey &key) const
{
    const auto it = m_members.find(key);
    return it == m_members.end() ? nullptr : it->second.get();
}

std::shared_ptr<const void> ProviderContainer::overrideFor(const MemberKey &key) const
{
    for (const auto &o : m_overrides) {
        if (o.m_key == key)
            return o.m_create;
    }
    return nullptr;
}

void ProviderContainer::start(const std::shared_ptr<MemberBase> &member)
{
    // Registered before its first run, so a create function that leads back to its own provider
    // finds this entry instead of recursing without end.
    m_members.emplace(member->key, member);
    member->build = std::make_shared<Build>(*this, *member);
    member->run(*member->build);
    // Numbered when its first run is done, so a member is torn down before the
    // members it created on the way.
    member->order = ++m_lastOrder;
    // A member created by a plain read() has no listeners yet; an auto-disposing one lives until
    // the turn unless something watches it first.
    if (member->isUnused())
        scheduleTurn();
}

void ProviderContainer::rebuild(MemberBase &member)
{
    const auto keep = member.shared_from_this();
    // The new run is in place before the old disposers are called. The member keeps its last
    // value, which set() compares with the new one and async members carry through loading.
    const auto old = std::exchange(member.build, std::make_shared<Build>(*this, member));
    retire(old);
    member.run(*member.build);
}

void ProviderContainer::retire(const std::shared_ptr<Build> &build)
{
    build->disposed = true;
    for (const auto &weak : std::exchange(build->dependencies, {})) {
        if (const auto dependency = weak.lock()) {
            std::erase(dependency->dependents, build->member);
            if (dependency->isUnused())
                scheduleTurn();
        }
    }
    const auto disposers = std::exchange(build->disposers, {});
    // A disposer registered while these run does not join the list; addDisposer() calls it
    // directly because the run is already marked disposed.
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
        guarded(*it, "provider disposer");
    // Kept until the next turn: a notifier may still be on the call stack.
    m_graveyard.push_back(build);
    scheduleTurn();
}

void ProviderContainer::dispose(MemberBase &member)
{
    const auto keep = member.shared_from_this();
    member.disposed = true;
    member.dropWatchers();
    retire(member.build);
    m_members.erase(member.key);
    m_graveyard.push_back(keep); // a caller up the stack may still hold a reference
}

void ProviderContainer::invalidateKey(const MemberKey &key)
{
    MemberBase *found = find(key);
    if (!found)
        return;
    // Nobody would see a rebuild, so the member is dropped whatever its lifetime, and the next
    // read creates it afresh.
    if (!found->hasListeners()) {
        dispose(*found);
        return;
    }
    const auto member = found->shared_from_this();
    const quint64 before = member->m_version;
    rebuild(*member);
    // Example: a value of 3 rebuilt as 3 makes set() return early, so m_version stays at `before`
    // and publish() has not reached the dependents.
    if (member->m_version == before && !member->disposed) // came out equal: dependents are rebuilt all the same
        member->rebuildDependents(before);
}

void ProviderContainer::addDependency(Build &build, MemberBase &dependency)
{
    if (build.disposed)
        return;
    MemberBase *dependent = build.member;
    if (&dependency == dependent)
        throw std::logic_error("a provider cannot watch itself");
    // Watching the same provider twice in one run must not list the dependent twice, or a publish
    // would try to rebuild it twice.
    if (std::find(dependency.dependents.begin(), dependency.dependents.end(), dependent) == dependency.dependents.end())
        dependency.dependents.push_back(dependent);
    build.dependencies.push_back(dependency.weak_from_this());
}

void ProviderContainer::scheduleTurn()
{
    if (m_turnPosted)
        return;
    m_turnPosted = true;
    QMetaObject::invokeMethod(&m_guard, [this] { turn(); }, Qt::QueuedConnection);
}

void ProviderContainer::turn()
{
    // Disposing a member can leave its own dependencies unused: repeat until none is.
    for (bool again = true; again;) {
        again = false;
        std::vector<std::shared_ptr<MemberBase>> unused;
        for (const auto &entry : m_members) {
            if (entry.second->isUnused())
                unused.push_back(entry.second);
        }
        for (const auto &m : unused) {
            // Checked again because disposers run earlier in this loop may have disposed this
            // member or given it a listener.
            if (!m->disposed && m->isUnused()) {
                dispose(*m);
                again = true;
            }
        }
    }
    // Held true during the loop so that retire() posts no further turns; cleared before the
    // graveyard is freed, so destructors that retire something get a new turn.
    m_turnPosted = false;
    // Emptying the member first lets those destructors append to m_graveyard while the old entries
    // are being destroyed.
    const auto dead = std::exchange(m_graveyard, {});
}

} // namespace vormeld

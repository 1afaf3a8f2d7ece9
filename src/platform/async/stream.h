#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vormeld {

// An active listening on a Stream. Cancelling (or destroying) it stops delivery
// at once; no callback runs afterwards. Move-only.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto fn = std::exchange(m_cancel, {}))
            fn();
    }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A cold source of values: every listen() starts an independent delivery (its own
// realtime channel, its own query) that lasts until its Subscription is cancelled.
template<typename T>
class Stream
{
public:
    using DataFn = std::function<void(const T &)>;
    using ErrorFn = std::function<void(const std::exception_ptr &)>;
    using ListenFn = std::function<Subscription(DataFn, ErrorFn)>;

    Stream() = default;
    explicit Stream(ListenFn listen) : m_listen(std::move(listen)) {}
    // A stream of values of another type that converts to T, each converted.
    template<typename U>
        requires(!std::is_same_v<U, T> && std::is_convertible_v<const U &, T>)
    Stream(const Stream<U> &other) // NOLINT: converts freely, as its values do
        : m_listen([other](DataFn onData, ErrorFn onError) {
              return other.listen([onData = std::move(onData)](const U &value) { onData(T(value)); },
                                  std::move(onError));
          })
    {
    }

    [[nodiscard]] Subscription listen(DataFn onData, ErrorFn onError = {}) const
    {
        if (!m_listen)
            return {};
        return m_listen(std::move(onData), onError ? std::move(onError) : ErrorFn([](const std::exception_ptr &) {}));
    }
    bool isValid() const { return bool(m_listen); }

private:
    ListenFn m_listen;
};

} // namespace vormeld

#pragma once

#include "platform/error/error.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace vormeld {

// The state of a value that arrives later (a future or a stream provider):
// loading, data or error. A loading or error state may still carry the last value
// (a refresh in progress, or a refresh that failed), so a screen can keep showing
// it: check hasError() first, then hasValue(), else show the loader.
template<typename T>
class AsyncValue
{
public:
    // Loading, with no value yet.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = error;
        v.m_errorText = vormeld::errorText(error);
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return bool(m_error); }
    // Loading again while the previous value is still shown.
    bool isRefreshing() const { return m_loading && m_value.has_value(); }

    // The value; without one, rethrows the error, or throws std::logic_error while loading.
    const T &value() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue::value() read while loading");
    }
    std::optional<T> valueOrNull() const { return m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    std::exception_ptr error() const { return m_error; }
    // The error's text as a screen shows it (empty without an error).
    QString errorText() const { return m_errorText; }

    // This loading or error state, carrying the value of `previous` (a data state
    // is returned unchanged).
    AsyncValue withPrevious(const AsyncValue &previous) const
    {
        AsyncValue v = *this;
        if (!v.m_value)
            v.m_value = previous.m_value;
        return v;
    }

    // Defined when T has ==; errors compare by identity.
    bool operator==(const AsyncValue &) const = default;

private:
    bool m_loading = true;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    QString m_errorText;
};

} // namespace vormeld

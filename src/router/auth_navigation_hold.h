#pragma once

#include "platform/state/providers.h"

#include <QString>

#include <memory>
#include <utility>

namespace vormeld {

// Who takes a freshly signed-in user from "/login" or "/signup" onwards.
//
// The sign-in and sign-up pages finish their own flow after the session has
// arrived (the profile, the settings record) and then navigate themselves, to
// "/onboarding" when the tour is due. The router's redirect, which runs on the
// very authentication event that the session raises, would otherwise send the
// user to "/dashboard" first and close the page before it could lead to the
// tour. So a page holds this while its flow runs, and the redirect leaves the
// two pages alone meanwhile:
//
//   if (hold->keepsOn(state.location)) return std::nullopt; // before the sign-in rule
//
// A page that ends its flow without navigating (a failure) just releases the
// hold; a page closed while holding releases it and refreshes the router, so a
// signed-in user is never left on either page.
class AuthNavigationHold
{
public:
    // One holder; releasing (or destroying) it ends its part of the hold. Move-only.
    class Token
    {
    public:
        Token() = default;
        Token(Token &&other) noexcept : m_count(std::exchange(other.m_count, {})) {}
        Token &operator=(Token &&other) noexcept
        {
            if (this != &other) {
                release();
                m_count = std::exchange(other.m_count, {});
            }
            return *this;
        }
        Token(const Token &) = delete;
        Token &operator=(const Token &) = delete;
        ~Token() { release(); }

        bool isActive() const { return m_count != nullptr; }
        void release()
        {
            if (auto count = std::exchange(m_count, {}))
                --*count;
        }

    private:
        friend class AuthNavigationHold;
        explicit Token(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
        std::shared_ptr<int> m_count;
    };

    [[nodiscard]] Token acquire() { return Token(m_count); }
    bool isHeld() const { return *m_count > 0; }

    // True while held and `location` is exactly the sign-in or sign-up page.
    bool keepsOn(const QString &location) const
    {
        return isHeld() && (location == QLatin1String("/login") || location == QLatin1String("/signup"));
    }

private:
    std::shared_ptr<int> m_count = std::make_shared<int>(0);
};

// One per container; read by the router's redirect and by the two pages.
inline const auto authNavigationHoldProvider =
    Provider<std::shared_ptr<AuthNavigationHold>>([](Ref &) { return std::make_shared<AuthNavigationHold>(); });

} // namespace vormeld

#pragma once

#include <QString>

#include <array>

namespace vormeld {

// The five rules of a strong password, checked on the text exactly as typed.
// Lengths count 16-bit code units; only A–Z and a–z count as letters.
struct PasswordRules
{
    bool minLength = false; // at least 8 characters
    bool upper = false;     // A–Z
    bool lower = false;     // a–z
    bool digit = false;     // 0–9
    bool special = false;   // one of kSpecialCharacters

    // The characters that count as special; a blank, an apostrophe, + = / \ [ ] ~ ` do not.
    static constexpr auto kSpecialCharacters = u"!@#$%^&*(),.;?\":{}|<>_-";
    static constexpr int kMinLength = 8;

    static PasswordRules of(const QString &password);
    bool isStrong() const { return minLength && upper && lower && digit && special; }
    // The rules in checklist order.
    std::array<bool, 5> list() const { return {minLength, upper, lower, digit, special}; }

    bool operator==(const PasswordRules &) const = default;
};

} // namespace vormeld

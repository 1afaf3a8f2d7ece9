/*
 * Goes over the password once; a character can switch a flag on but never off, so an empty text
 * leaves all five false and "Abcdefg1" lacks only special.
 */
#include "features/auth/password_rules.h"

namespace vormeld {

PasswordRules PasswordRules::of(const QString &password)
{
    static const QString specials = QString::fromUtf16(kSpecialCharacters);
    PasswordRules rules;
    rules.minLength = password.size() >= kMinLength;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        rules.upper |= u >= u'A' && u <= u'Z';
        rules.lower |= u >= u'a' && u <= u'z';
        rules.digit |= u >= u'0' && u <= u'9';
        rules.special |= specials.contains(c);
    }
    return rules;
}

} // namespace vormeld

/*
 * Turns the chip states and chosen accounts into one set of targets, from which the platform
 * value, the confirmation lines and the success label are derived, and checks the shape of a typed
 * e-mail address. Nothing here keeps state or touches a widget.
 */
#include "features/schedule/share_send_rules.h"

namespace vormeld::schedule {

// A chip that is on without an account gives no target, since the empty optional is copied as it
// is.
PostTargets PostTargets::of(bool toFacebook, const std::optional<SocialAccount> &page, bool toInstagram,
                            const std::optional<SocialAccount> &account)
{
    PostTargets targets;
    if (toFacebook)
        targets.fbPage = page;
    if (toInstagram)
        targets.igAccount = account;
    return targets;
}

QString PostTargets::platform() const
{
    if (fbPage && igAccount)
        return QStringLiteral("both");
    return fbPage ? social::facebook : social::instagram;
}

QStringList PostTargets::platforms() const
{
    QStringList list;
    if (fbPage)
        list << social::facebook;
    if (igAccount)
        list << social::instagram;
    return list;
}

QStringList PostTargets::confirmationLines() const
{
    QStringList lines;
    if (fbPage)
        lines << QStringLiteral("Facebook \u2013 ") + fbPage->accountName;
    if (igAccount)
        lines << QStringLiteral("Instagram \u2013 ") + igAccount->accountName;
    return lines;
}

QString PostTargets::postedLabel() const
{
    QStringList names;
    if (fbPage)
        names << fbPage->accountName;
    if (igAccount)
        names << QStringLiteral("Instagram");
    if (names.isEmpty())
        return QStringLiteral("Posted!");
    return QStringLiteral("Posted to ") + names.join(QStringLiteral(" & ")) + QLatin1Char('!');
}

bool isOneEmailAddress(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';'))
            return false;
    }
    // "a@b" passes with its @ at 1 of 3 characters; "@b" fails at 0, "a@" at the last position,
    // "a@b@c" because 1 and 3 differ, and text without @ because indexOf gives -1.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at > 0 && at == text.lastIndexOf(QLatin1Char('@')) && at < text.size() - 1;
}

} // namespace vormeld::schedule

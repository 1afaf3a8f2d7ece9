#pragma once

#include "data/repositories/social_records.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vormeld::schedule {

// Where a post from the share sheet goes: the chosen Facebook page while its
// chip is on, and the chosen Instagram account while its chip is on.
struct PostTargets
{
    std::optional<SocialAccount> fbPage;
    std::optional<SocialAccount> igAccount;

    static PostTargets of(bool toFacebook, const std::optional<SocialAccount> &page, bool toInstagram,
                          const std::optional<SocialAccount> &account);

    bool isEmpty() const { return !fbPage && !igAccount; }
    // "both", "facebook" or "instagram" (the last also when there is no target).
    QString platform() const;
    // "facebook" then "instagram", as far as each is a target.
    QStringList platforms() const;
    // The lines of the confirmation: "Facebook – " + the page's name, then
    // "Instagram – " + the account's name.
    QStringList confirmationLines() const;
    // "Posted to " + the names joined by " & " + "!" (the page's name, then the
    // word Instagram), or "Posted!" without a target.
    QString postedLabel() const;
};

// Whether `text` (already trimmed) is one e-mail address: no white space,
// comma or semicolon, and exactly one "@" with text before and after it.
bool isOneEmailAddress(const QString &text);

} // namespace vormeld::schedule

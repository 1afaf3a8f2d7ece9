#include "features/schedule/share_send_rules.h"

#include "platform/backend/json.h"

namespace vormeld::schedule {

namespace {

QString valueText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString::fromUtf8(json::write(value));
}

bool isFilledMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap && !value.toMap().isEmpty();
}

} // namespace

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

QString publishErrorLines(const QVariantMap &reply)
{
    const QVariant errors = reply.value(QStringLiteral("errors"));
    if (!isFilledMap(errors))
        return {};
    QStringList lines;
    const QVariantMap map = errors.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + valueText(it.value());
    return lines.join(QLatin1Char('\n'));
}

bool publishedNothing(const QVariantMap &reply)
{
    return isFilledMap(reply.value(QStringLiteral("errors"))) && !isFilledMap(reply.value(QStringLiteral("results")));
}

bool isOneEmailAddress(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';'))
            return false;
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at > 0 && at == text.lastIndexOf(QLatin1Char('@')) && at < text.size() - 1;
}

} // namespace vormeld::schedule

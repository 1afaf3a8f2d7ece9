#include "update/update_providers.h"

#include <algorithm>
#include <array>

namespace vormeld {

namespace {

// major, minor, patch; std::nullopt when a part is not a decimal number.
std::optional<std::array<qint64, 3>> parse(const QString &version)
{
    QStringView core(version);
    core = core.left(core.indexOf(u'+')); // left(-1) keeps everything
    core = core.left(core.indexOf(u'-'));
    const auto parts = core.split(u'.');
    std::array<qint64, 3> numbers{0, 0, 0};
    for (qsizetype i = 0; i < qsizetype(numbers.size()) && i < parts.size(); ++i) {
        const QStringView part = parts[i];
        // Digits only: toLongLong would also take a sign or surrounding blanks.
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        bool ok = false;
        numbers[i] = digits ? part.toLongLong(&ok) : 0;
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

bool isNewerVersion(const QString &installed, const QString &latest)
{
    const auto a = parse(installed);
    const auto b = parse(latest);
    if (!a || !b)
        return installed != latest;
    return *b > *a; // lexicographic: the first differing number decides
}

} // namespace vormeld

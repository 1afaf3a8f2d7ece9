/*
 * Supplies the fixed choices, prompt checks and wording for making AI images, apart from any
 * widget. The lists are built on first call and handed out by reference, so callers share one
 * constant copy. The functions depend only on their arguments and keep no other state, so they can
 * be called in any order. A server reply becomes either an image address or a text saying why
 * there is none.
 */
#include "features/social/ai_image_texts.h"

#include "platform/backend/json.h"

namespace vormeld::ai_image {

using icons::AppIcon;

const QList<Style> &styles()
{
    static const QList<Style> all{
        {QString(), QStringLiteral("Default"), AppIcon::Sparkles},
        {QStringLiteral("photorealistic"), QStringLiteral("Photo"), AppIcon::Camera},
        {QStringLiteral("cinematic"), QStringLiteral("Cinematic"), AppIcon::Film},
        {QStringLiteral("cartoon"), QStringLiteral("Cartoon"), AppIcon::Brush},
        {QStringLiteral("watercolor"), QStringLiteral("Watercolor"), AppIcon::Palette},
        {QStringLiteral("minimal"), QStringLiteral("Minimal"), AppIcon::SquareOutline},
        {QStringLiteral("3d"), QStringLiteral("3D Render"), AppIcon::Cube},
    };
    return all;
}

const QList<Size> &sizes()
{
    // The last number is width divided by height and must follow the pixel sizes: 1280 / 720 = 16
    // / 9.
    static const QList<Size> all{
        {QStringLiteral("Square"), 1024, 1024, QStringLiteral("1:1"), 1.0},
        {QStringLiteral("Landscape"), 1280, 720, QStringLiteral("16:9"), 16.0 / 9.0},
        {QStringLiteral("Portrait"), 720, 1280, QStringLiteral("9:16"), 9.0 / 16.0},
    };
    return all;
}

const QStringList &suggestions()
{
    static const QStringList all{
        QStringLiteral("🌅 A bright modern office lobby with plants and natural light"),
        QStringLiteral("☕ A cozy coffee shop with warm lighting and wooden décor"),
        QStringLiteral("💼 A professional handshake between two business people"),
        QStringLiteral("🌿 A healthy meal beautifully plated on a clean white table"),
        QStringLiteral("🏠 A beautiful modern home exterior on a sunny day"),
        QStringLiteral("✂\uFE0F A clean barbershop interior with leather chairs and mirrors"),
        QStringLiteral("🍕 A freshly baked pizza on a rustic wooden board"),
        QStringLiteral("💻 A sleek website design displayed on a laptop screen"),
    };
    return all;
}

QString suggestionPrompt(const QString &suggestion)
{
    // Cuts two UTF-16 units, not two characters. 🌅 is a surrogate pair and ✂ carries a variation
    // selector, so both fill the two units and trimming removes the space; ☕ is one unit, so its
    // space goes with it. A longer emoji sequence would leave remnants in the prompt.
    return suggestion.mid(2).trimmed();
}

bool containsInappropriateContent(const QString &prompt)
{
    static const QStringList blocked{
        QStringLiteral("nude"),      QStringLiteral("nudity"),     QStringLiteral("naked"),
        QStringLiteral("topless"),   QStringLiteral("nsfw"),       QStringLiteral("explicit"),
        QStringLiteral("porn"),      QStringLiteral("erotic"),     QStringLiteral("sexual"),
        QStringLiteral("xxx"),       QStringLiteral("hentai"),     QStringLiteral("gore"),
        QStringLiteral("decapitat"), QStringLiteral("dismember"),  QStringLiteral("child nude"),
        QStringLiteral("underage"),  QStringLiteral("deepfake"),
    };
    // Only the prompt is lowercased, so entries in the list must be lowercase. Matching ignores
    // word borders, which lets the stem "decapitat" catch "decapitation".
    const QString lower = prompt.toLower();
    return std::any_of(blocked.cbegin(), blocked.cend(), [&lower](const QString &word) { return lower.contains(word); });
}

std::variant<Generated, Refused> generationOutcome(const FunctionResponse &reply)
{
    // A reply that is not a map counts as an empty one, so it ends in one of the fixed texts
    // below.
    const QVariantMap body = reply.data.typeId() == QMetaType::QVariantMap ? reply.data.toMap() : QVariantMap();
    if (reply.status != 200) {
        const QVariant error = body.value(QStringLiteral("error"));
        if (error.isNull())
            return Refused{QStringLiteral("Image generation failed")};
        // A structured error is shown as its JSON text.
        return Refused{error.typeId() == QMetaType::QString ? error.toString() : QString::fromUtf8(json::write(error))};
    }
    const QVariant address = body.value(QStringLiteral("imageUrl"));
    if (address.typeId() != QMetaType::QString || address.toString().isEmpty())
        return Refused{QStringLiteral("No image returned — please try again.")};
    return Generated{address.toString()};
}

QString reportContext(const QString &trimmedPrompt)
{
    return QStringLiteral("Flagged AI-generated image.\n\nPrompt used: \"") + trimmedPrompt + QLatin1Char('"');
}

QString proposedFileName(qint64 nowMs)
{
    return QStringLiteral("vormeld_ai_image_") + QString::number(nowMs) + QStringLiteral(".png");
}

QString savedFileName(const QString &path)
{
    // A separator that is absent gives -1, so the later one wins: "/tmp/a.png" gives max(4, -1) =
    // 4 and "a.png".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace vormeld::ai_image

#pragma once

#include "platform/backend/functions_client.h"
#include "ui/widgets/icons.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace vormeld::ai_image {

struct Style
{
    QString key; // sent to the backend; "" for Default
    QString label;
    icons::AppIcon icon;
};
// Default, Photo, Cinematic, Cartoon, Watercolor, Minimal, 3D Render.
const QList<Style> &styles();

struct Size
{
    QString name;
    int width;
    int height;
    QString ratioLabel;
    double aspectRatio; // width / height as shown
};
// Square 1024 × 1024, Landscape 1280 × 720, Portrait 720 × 1280.
const QList<Size> &sizes();

// The eight suggestions, each a pictograph, a blank and the prompt.
const QStringList &suggestions();
// The prompt a suggestion puts into the field: without its first two UTF-16
// code units, trimmed.
QString suggestionPrompt(const QString &suggestion);

// Whether the lower-cased prompt holds any of the blocked texts, also inside a
// longer word.
bool containsInappropriateContent(const QString &prompt);

// What the page shows after a `generate_ai_image` reply in the 2xx range: the
// image address, or the error text for the error box.
struct Generated
{
    QString imageUrl;
};
struct Refused
{
    QString error;
};
std::variant<Generated, Refused> generationOutcome(const FunctionResponse &reply);

// The support page's context for a reported image.
QString reportContext(const QString &trimmedPrompt);
inline const QString kReportCategory = QStringLiteral("Inappropriate AI-Generated Content");

// "vormeld_ai_image_<ms>.png".
QString proposedFileName(qint64 nowMs);
// What "Saved to " names: the path after its last "/" or "\", the whole path
// when it has neither.
QString savedFileName(const QString &path);

} // namespace vormeld::ai_image

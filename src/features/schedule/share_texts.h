#pragma once

#include "features/schedule/entry_kinds.h"
#include "platform/backend/functions_client.h"
#include "platform/backend/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vormeld::share {

// What the share sheet shares: the entries, and for more than one the kind and
// month they were found under.
struct Selection
{
    QList<Row> entries;
    EntryType type = EntryType::appointment;
    QDateTime month; // only its year and month count
};

// The name an entry goes by: for kind other its `custom_label` whenever the
// column holds a value (an empty one included), else its `title`; empty when
// neither.
QString entryName(const Row &row);
// The name the sheet's lists show: entryName, or the kind's label when empty.
QString displayName(const Row &row);

// One entry as lines with a symbol at the head of each: kind and name, the
// person, the start, the duration, the event's place and goal or the meeting's
// platform and link, then the notes after an empty line.
QString formatEntry(const Row &row);

// The text of everything shared: one entry's text, or a heading naming the
// business (or "Our Business"), the kind and the month, then each entry as a
// bullet, one empty line between them.
QString buildPromptText(const Selection &selection, const QString &businessName);

// The caption a `generate_social_post` reply's content and hashtags make.
QString captionOf(const QString &content, const QString &hashtags);

// The prompt for the entries' image: from the typed description when there is
// one, else from the first entry's details, the count of a month and the
// caption's first sentence. Empty without entries.
QString buildImagePrompt(const QList<Row> &entries, const QString &description, const QString &caption);

// The image address of a `generate_ai_image` reply in the 2xx range: `url`,
// else `imageUrl`. Throws AppException: the body's `error` or "Image
// generation failed" for a status other than 200, "No image URL returned" for
// no address.
QString imageAddress(const FunctionResponse &reply);

} // namespace vormeld::share

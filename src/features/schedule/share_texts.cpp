/*
 * Turns schedule rows into the plain text that is shared and into prompts for an image generator,
 * and reads the image address from the generator's reply. It keeps no state: each function works
 * only from its arguments. entryName is the common base for how an entry is called, used by the
 * list name, the shared text and the prompt. buildPromptText joins the results of formatEntry,
 * while buildImagePrompt assembles sentence pieces that each end in a full stop and a space, so
 * they can be appended in order.
 */
#include "features/schedule/share_texts.h"

#include "data/repositories/function_reply.h"
#include "platform/format/date_format.h"
#include "platform/format/string_utils.h"

namespace vormeld::share {

namespace {

// Both limits count UTF-16 units, the unit QString::size() reports.
constexpr qsizetype kContextUnits = 120;
constexpr qsizetype kTopicUnits = 180;

// A null value comes back as an empty string, so callers need to test only for emptiness.
QString text(const Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// Seconds below a full minute are dropped. 5400 seconds give "1h 30m", 7200 give "2h" and 2700
// give "45m"; equal times give "0m".
QString duration(const QDateTime &start, const QDateTime &end)
{
    const qint64 seconds = start.secsTo(end);
    const qint64 hours = seconds / 3600;
    // C++ keeps the sign of the dividend in a remainder, so 60 is added and the remainder taken
    // again to hold the minutes within 0 to 59.
    const qint64 minutes = ((seconds / 60) % 60 + 60) % 60;
    if (hours <= 0)
        return QString::number(minutes) + u'm';
    if (minutes == 0)
        return QString::number(hours) + u'h';
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + u'm';
}

QString quoted(const QString &value)
{
    return u'"' + value + u'"';
}

// The caption's first sentence: up to the first ".", "!", "?" or line break
// when one follows the first character, else the whole caption; 180 units at most.
QString captionTopic(const QString &caption)
{
    qsizetype end = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == u'.' || c == u'!' || c == u'?' || c == u'\n') {
            // The search ends at the first mark even when that is the first character. "?Ready.
            // Go" therefore stops at index 0 and is kept whole, not cut at the later full stop.
            end = i;
            break;
        }
    }
    const QString sentence = end > 0 ? caption.left(end) : caption;
    return StringUtils::leftUtf16(sentence, kTopicUnits);
}

// Continues the words "graphic for a ", so each part starts in lower case without an article and
// ends with a space for the next sentence. An event named Gala at Town Hall becomes: live event
// called "Gala" at Town Hall. Energetic, celebratory atmosphere. Empty columns drop their whole
// phrase, connecting word included.
QString detailsPart(const Row &first)
{
    const QString name = entryName(first);
    const QString customer = text(first, "customer_name");
    switch (EntryTypeExt::fromString(text(first, "entry_type"))) {
    case EntryType::event: {
        QString part = QStringLiteral("live event");
        if (!name.isEmpty())
            part += QStringLiteral(" called ") + quoted(name);
        if (const QString location = text(first, "location"); !location.isEmpty())
            part += QStringLiteral(" at ") + location;
        if (const QString goal = text(first, "expected_outcome"); !goal.isEmpty())
            part += QStringLiteral(". Theme: ") + goal;
        return part + QStringLiteral(". Energetic, celebratory atmosphere. ");
    }
    case EntryType::meeting: {
        QString part = QStringLiteral("professional business meeting");
        if (!name.isEmpty())
            part += QStringLiteral(" titled ") + quoted(name);
        // "In Person" is a stored platform value but not a service, and would read badly after
        // "on".
        if (const QString platform = text(first, "meeting_platform");
            !platform.isEmpty() && platform != QLatin1String("In Person"))
            part += QStringLiteral(" on ") + platform;
        if (!customer.isEmpty())
            part += QStringLiteral(" with ") + customer;
        return part + QStringLiteral(". Corporate, focused, collaborative feel. ");
    }
    case EntryType::other: {
        QString part = QStringLiteral("special occasion");
        if (!name.isEmpty())
            part += QStringLiteral(" — ") + name;
        if (!customer.isEmpty())
            part += QStringLiteral(" for ") + customer;
        return part + QStringLiteral(". Warm, personal, celebratory style. ");
    }
    // Appointments leave the switch and use the text after it. There is no default case, so a
    // compiler can warn when a new kind is added without a branch here.
    case EntryType::appointment:
        break;
    }
    QString part = QStringLiteral("business appointment");
    if (!name.isEmpty())
        part += QStringLiteral(" for ") + quoted(name);
    if (!customer.isEmpty())
        part += QStringLiteral(" with ") + customer;
    return part + QStringLiteral(". Professional, trustworthy, clean aesthetic. ");
}

} // namespace

QString entryName(const Row &row)
{
    if (EntryTypeExt::fromString(text(row, "entry_type")) == EntryType::other) {
        const QVariant label = row.value(QStringLiteral("custom_label"));
        // The test is for null, not emptiness. With kind other, an empty custom_label and the
        // title "Lunch", the result is empty, and displayName then shows the kind's label instead
        // of "Lunch".
        if (!label.isNull())
            return label.toString();
    }
    return text(row, "title");
}

QString displayName(const Row &row)
{
    const QString name = entryName(row);
    return name.isEmpty() ? EntryTypeExt::label(EntryTypeExt::fromString(text(row, "entry_type"))) : name;
}

// Each piece ends with its own line break and is added only when it has a value, so absent columns
// leave no blank lines. The heading uses entryName, not displayName, because the kind already
// stands before the colon.
QString formatEntry(const Row &row)
{
    const EntryType type = EntryTypeExt::fromString(text(row, "entry_type"));
    QString out = QStringLiteral("📅 ") + EntryTypeExt::label(type).toUpper() + QStringLiteral(": ") + entryName(row) + u'\n';
    if (const QString customer = text(row, "customer_name"); !customer.isEmpty())
        out += QStringLiteral("👤 ") + customer + u'\n';
    const std::optional<QDateTime> start = schedule::entryStart(row);
    const std::optional<QDateTime> end = schedule::entryEnd(row);
    if (start)
        out += QStringLiteral("🕐 ") + formatDateTime(*start, u"EEE, MMM d • h:mm a") + u'\n';
    // The duration needs both ends; an entry with only a start shows just the time.
    if (start && end)
        out += QStringLiteral("\u23F1  ") + duration(*start, *end) + u'\n';
    // Symbols are decoded as UTF-8 since they lie outside Latin-1, whereas column names are plain
    // ASCII.
    const auto line = [&out, &row](const char *symbol, const char *column) {
        if (const QString value = text(row, column); !value.isEmpty())
            out += QString::fromUtf8(symbol) + u' ' + value + u'\n';
    };
    if (type == EntryType::event) {
        line("📍", "location");
        line("🎯", "expected_outcome");
    } else if (type == EntryType::meeting) {
        line("💻", "meeting_platform");
        line("🔗", "meeting_link");
    }
    if (const QString notes = text(row, "description"); !notes.isEmpty())
        out += u'\n' + notes + u'\n';
    // Removes the final line break, so callers decide the spacing between entries, and also any
    // blank space at the end of the notes.
    return out.trimmed();
}

QString buildPromptText(const Selection &selection, const QString &businessName)
{
    // A single entry stands alone: the business name, kind and month of the selection are not
    // used.
    if (selection.entries.size() == 1)
        return formatEntry(selection.entries.first());
    const QString business = businessName.trimmed();
    QString out = (business.isEmpty() ? QStringLiteral("Our Business") : business) + QStringLiteral(" — ")
                  + EntryTypeExt::label(selection.type).toLower() + QStringLiteral("s for ")
                  + formatDateTime(selection.month, u"MMMM yyyy") + QStringLiteral(":\n\n");
    // The bullet marks only the first line of an entry's text. Each entry adds an empty line after
    // itself, and the trim below removes the last one. Without entries only the heading remains.
    for (const Row &row : selection.entries)
        out += QStringLiteral("• ") + formatEntry(row) + QStringLiteral("\n\n");
    return out.trimmed();
}

QString captionOf(const QString &content, const QString &hashtags)
{
    return hashtags.isEmpty() ? content : content + QStringLiteral("\n\n") + hashtags;
}

// A typed description replaces everything drawn from the entry except its kind; notes, count and
// caption are then ignored. Otherwise the sentences follow a fixed order: details, notes, count,
// topic, style.
QString buildImagePrompt(const QList<Row> &entries, const QString &description, const QString &caption)
{
    if (entries.isEmpty())
        return QString();
    const Row &first = entries.first();
    const QString kind = EntryTypeExt::label(EntryTypeExt::fromString(text(first, "entry_type"))).toLower();
    const QString typed = description.trimmed();
    if (!typed.isEmpty())
        return QStringLiteral("Professional social media graphic: ") + typed + QStringLiteral(". Style context: ") + kind
               + QStringLiteral(" themed. Bright, inviting colors. Modern design. No text overlay.");

    QString prompt = QStringLiteral("Professional social media graphic for a ") + detailsPart(first);
    if (const QString notes = text(first, "description"); !notes.isEmpty()) {
        // Notes of exactly 120 units pass unchanged; from 121 on they are cut and marked with an
        // ellipsis.
        const QString context = notes.size() > kContextUnits
                                    ? StringUtils::leftUtf16(notes, kContextUnits) + QChar(0x2026)
                                    : notes;
        prompt += QStringLiteral("Context: ") + context + QStringLiteral(". ");
    }
    if (entries.size() > 1)
        prompt += QStringLiteral("Representing a collection of ") + QString::number(entries.size()) + u' ' + kind
                  + QStringLiteral("s. ");
    // Trimming comes first because captionTopic would otherwise meet a leading line break at index
    // 0 and keep the whole caption. For a caption of two line breaks and "Sale!", the trimmed text
    // has its mark at index 4 and the topic is "Sale".
    if (const QString topicSource = caption.trimmed(); !topicSource.isEmpty())
        prompt += QStringLiteral("Image topic from post: ") + quoted(captionTopic(topicSource)) + QStringLiteral(". ");
    return prompt + QStringLiteral("Bright, inviting colors. Modern design. No text overlay.");
}

QString imageAddress(const FunctionResponse &reply)
{
    const QVariantMap body = functionReplyMap(reply, QStringLiteral("Image generation failed"));
    for (const char *key : {"url", "imageUrl"}) {
        // A value that is not a string, or is empty, counts as absent, so an unusable `url` still
        // lets `imageUrl` be tried.
        const QVariant value = body.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            return value.toString();
    }
    throw AppException(QStringLiteral("No image URL returned"));
}

} // namespace vormeld::share

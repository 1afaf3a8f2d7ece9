#include "features/messages/chat_export.h"

#include "platform/format/date_format.h"

namespace vormeld {

namespace {

constexpr int kWrapAt = 70;

QString rule()
{
    return QString(60, QChar(0x2500)); // ─
}

QString senderLabel(const QString &sender)
{
    if (sender == QLatin1String("ai"))
        return QStringLiteral("🤖  AI Assistant");
    if (sender == QLatin1String("user"))
        return QStringLiteral("👤  You");
    if (sender == QLatin1String("customer"))
        return QStringLiteral("💬  Customer");
    return QStringLiteral("❓  Unknown");
}

// The content in lines of at most 69 characters (a longer single word stands on
// a line of its own), each indented by two blanks. Words are split at single
// blanks only: line breaks stay inside the words, and two blanks in a row give
// an empty word. Lengths count UTF-16 code units.
QStringList wrapped(const QString &content)
{
    QStringList lines;
    QString line;
    const auto flush = [&] { lines << QStringLiteral("  ") + line.trimmed(); };
    for (const QString &word : content.split(QLatin1Char(' '))) {
        if (!line.isEmpty() && line.size() + word.size() + 1 > kWrapAt) {
            flush();
            line.clear();
        }
        line += word + QLatin1Char(' ');
    }
    if (!line.isEmpty())
        flush();
    return lines;
}

bool given(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

QString chatExportText(const QList<Row> &messages, const std::optional<QString> &customerName,
                       const std::optional<QString> &subject, const QDateTime &exportedAt)
{
    QStringList lines{
        QStringLiteral("╔══════════════════════════════════════════════════════════╗"),
        QStringLiteral("║              VORMELD AI  —  CHAT EXPORT                 ║"),
        QStringLiteral("╚══════════════════════════════════════════════════════════╝"),
        QString(),
    };
    if (given(customerName))
        lines << QStringLiteral("  Customer : ") + *customerName;
    if (given(subject))
        lines << QStringLiteral("  Subject  : ") + *subject;
    lines << QStringLiteral("  Exported : ") + formatDateTime(exportedAt, u"yyyy-MM-dd  HH:mm")
          << QStringLiteral("  Messages : ") + QString::number(messages.size()) << QString() << rule() << QString();

    for (const Row &message : messages) {
        // A missing sender reads as an unknown one, a missing content as empty.
        QString heading = senderLabel(message.value(QStringLiteral("sender")).toString());
        if (const auto time = parseIsoDateTime(message.value(QStringLiteral("created_at")).toString()))
            heading += QStringLiteral("  [") + formatDateTime(*time, u"yyyy-MM-dd HH:mm") + QLatin1Char(']');
        lines << heading << QString();
        lines << wrapped(message.value(QStringLiteral("content")).toString().trimmed());
        lines << QString() << rule() << QString();
    }
    lines << QStringLiteral("  End of chat export — Vormeld AI");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString chatExportFileName(const std::optional<QString> &customerName, QDate day)
{
    const QString name = customerName.value_or(QStringLiteral("chat"));
    QString cleaned;
    bool inSpace = false;
    for (const QChar c : name) {
        if (c.isSpace()) {
            if (!inSpace)
                cleaned += QLatin1Char('_');
            inSpace = true;
            continue;
        }
        // A removed character does not end a run of white space.
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            cleaned += c;
        else if (c == QLatin1Char('_') || c == QLatin1Char('-'))
            cleaned += c;
        else
            continue;
        inSpace = false;
    }
    return QStringLiteral("vormeld_chat_") + cleaned + QLatin1Char('_') + formatDate(day, u"yyyyMMdd")
        + QStringLiteral(".txt");
}

} // namespace vormeld

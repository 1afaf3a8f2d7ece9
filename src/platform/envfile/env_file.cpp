/*
 * Reads environment text into a key-to-value hash, passing file contents through the same parser
 * as text given directly. A missing, unreadable or blank file throws, while a line that holds no
 * usable key is skipped.
 */
#include "platform/envfile/env_file.h"

#include <QFile>
#include <QFileInfo>

namespace vormeld {

namespace {

// The value part of a line, already trimmed: quotes removed, or an unquoted
// value cut at its comment.
QString parseValue(QStringView raw)
{
    if (!raw.isEmpty() && (raw.front() == u'"' || raw.front() == u'\'')) {
        // Searching from 1 passes over the opening quote. For "a#b" # note, close is 4 and the
        // rest is a comment, so the value is a#b.
        const qsizetype close = raw.indexOf(raw.front(), 1);
        // After the closing quote only a comment may follow; anything else means
        // the quotes were part of the value.
        if (close > 0) {
            const QStringView rest = raw.mid(close + 1).trimmed();
            if (rest.isEmpty() || rest.startsWith(u'#'))
                return raw.mid(1, close - 1).toString();
        }
        // Unclosed quotes, or text after them, leave the value whole, with any '#' in it.
        return raw.toString();
    }
    // Starts at 1 because each step looks at the character before: a#b # c is cut at index 4,
    // giving a#b.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        if (raw[i] == u'#' && raw[i - 1].isSpace())
            return raw.left(i).trimmed().toString();
    }
    return raw.toString();
}

} // namespace

QString EnvFileError::text() const
{
    switch (m_kind) {
    case Kind::NotFound:
        return QStringLiteral("File not found: ") + m_fileName;
    case Kind::Unreadable:
        return QStringLiteral("File could not be read: ") + m_fileName;
    case Kind::Empty:
        break;
    }
    return QStringLiteral("File is empty: ") + m_fileName;
}

QHash<QString, QString> EnvFile::load(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.exists())
        throw EnvFileError(EnvFileError::Kind::NotFound, name);
    if (!file.open(QIODevice::ReadOnly))
        throw EnvFileError(EnvFileError::Kind::Unreadable, name);
    return parse(file.readAll(), name);
}

QHash<QString, QString> EnvFile::parse(const QByteArray &contents, const QString &fileName)
{
    // The line views below point into this string, so it must outlive the loop.
    const QString text = QString::fromUtf8(contents); // drops a leading byte-order mark
    if (text.trimmed().isEmpty())
        throw EnvFileError(EnvFileError::Kind::Empty, fileName);

    QHash<QString, QString> values;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Also removes the "\r" that Windows line ends leave after the split.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"export ") || line.startsWith(u"export\t"))
            line = line.mid(7).trimmed();
        // The first '=' splits, so A=b=c gives A the value b=c.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        // insert() replaces the value of a repeated key; KEY= stores an empty value.
        values.insert(key.toString(), parseValue(line.mid(eq + 1).trimmed()));
    }
    return values;
}

} // namespace vormeld

#pragma once

#include "platform/error/error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace vormeld {

// An environment file could not be loaded. The text names the problem and the
// file ("File not found: .env"), never its contents.
class EnvFileError : public Error
{
public:
    enum class Kind { NotFound, Unreadable, Empty };

    EnvFileError(Kind kind, QString fileName) : m_kind(kind), m_fileName(std::move(fileName)) {}
    Kind kind() const { return m_kind; }
    QString text() const override;

private:
    Kind m_kind;
    QString m_fileName;
};

// Reads "KEY=value" files. Blank lines and lines starting with '#' are ignored,
// as are lines without '='. An "export " prefix is allowed. Key and value are
// trimmed; a value may be wrapped in single or double quotes, which are removed
// (inside them everything is kept as written, '#' included). In an unquoted
// value, a '#' after a blank starts a comment. A later line wins over an earlier
// one with the same key. Values are taken literally: no escapes, no expansion.
class EnvFile
{
public:
    // Loads a file (a Qt resource path such as ":/.env" works too). Throws
    // EnvFileError when it is missing, unreadable or empty.
    static QHash<QString, QString> load(const QString &path);

    // Parses file contents; `fileName` is only used in the error. Throws
    // EnvFileError when the contents are empty or only white space.
    static QHash<QString, QString> parse(const QByteArray &contents, const QString &fileName);
};

} // namespace vormeld

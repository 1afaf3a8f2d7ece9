#pragma once

#include "platform/error/error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QObject;

namespace vormeld {

// Hands a file the application made (an invoice PDF) to the user. The desktop
// has no share sheet: its implementation asks where to save the file.
class ShareService
{
public:
    virtual ~ShareService() = default;

    // `parent` is the window a dialog belongs to (may be null). Gives where the
    // file went (a path), or nothing when the user cancelled. Throws an Error
    // whose text says why the file could not be handed on.
    virtual QCoro::Task<std::optional<QString>> shareFile(QObject *parent, QByteArray bytes, QString fileName) = 0;
};

// For tests: records every file and answers the queued results in order (a
// path, nothing = cancelled, or an error text to throw); without one queued it
// answers "/shared/" + the file name.
class RecordingShareService final : public ShareService
{
public:
    struct Shared
    {
        QByteArray bytes;
        QString fileName;
    };
    struct Answer
    {
        std::optional<QString> path;
        QString error; // not empty: thrown as an Error with this text
    };

    void queue(Answer answer) { m_answers.append(std::move(answer)); }
    const QList<Shared> &shared() const { return m_shared; }

    QCoro::Task<std::optional<QString>> shareFile(QObject *, QByteArray bytes, QString fileName) override
    {
        m_shared.append({bytes, fileName});
        Answer answer{QStringLiteral("/shared/") + fileName, {}};
        if (!m_answers.isEmpty())
            answer = m_answers.takeFirst();
        if (!answer.error.isEmpty())
            throw ShareError(answer.error);
        co_return answer.path;
    }

private:
    class ShareError final : public Error
    {
    public:
        explicit ShareError(QString text) : m_text(std::move(text)) {}
        QString text() const override { return m_text; }

    private:
        QString m_text;
    };

    QList<Answer> m_answers;
    QList<Shared> m_shared;
};

} // namespace vormeld

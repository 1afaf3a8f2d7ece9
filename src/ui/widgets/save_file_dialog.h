#pragma once

#include "platform/error/error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace vormeld {

// Why a file could not be written, in the file system's words.
class FileWriteError : public Error
{
public:
    explicit FileWriteError(QString reason) : m_reason(std::move(reason)) {}
    QString text() const override { return m_reason; }

private:
    QString m_reason;
};

struct SaveFileRequest
{
    QString dialogTitle;   // "Save chat as text file"
    QString objectName;    // the dialog's, for tests
    QString nameFilter;    // "Text files (*.txt)"
    QString defaultSuffix; // "txt"
    QString proposedName;  // the file name the dialog starts with
    QString folder;        // empty: the Documents folder
};

// Writes `bytes` whole or not at all: the file appears only once every byte is
// in. A folder that takes no new files may still let the chosen one be
// replaced. Throws FileWriteError.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Asks where to save (a file dialog opened with open(), so the window keeps
// painting) and writes `bytes` there with writeFileAtomically. Gives the path
// written, or nothing when the user cancelled or `parent` went away meanwhile.
// Throws FileWriteError when the file cannot be written.
QCoro::Task<std::optional<QString>> saveBytesWithDialog(QWidget *parent, SaveFileRequest request, QByteArray bytes);

} // namespace vormeld

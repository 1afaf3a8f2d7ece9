/*
 * Writes bytes through QSaveFile and puts a non-blocking file dialog in front of that.
 * saveBytesWithDialog() suspends until the dialog finishes, checks what survived the wait, then
 * writes; a FileWriteError passes through the coroutine to whoever awaits it.
 */
#include "ui/widgets/save_file_dialog.h"

#include "ui/widgets/await_result.h"

#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace vormeld {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // The chain stops at the first failure, so a short write never reaches commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileWriteError(file.errorString());
}

QCoro::Task<std::optional<QString>> saveBytesWithDialog(QWidget *parent, SaveFileRequest request, QByteArray bytes)
{
    QPointer<QWidget> owner = parent;
    const QString folder = request.folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : request.folder;
    // When the parent goes during the wait, the dialog goes with it; the QPointer then reads null
    // and deleteLater() is skipped.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, request.dialogTitle, folder);
    dialog->setObjectName(request.objectName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilter.isEmpty())
        dialog->setNameFilter(request.nameFilter);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->selectFile(request.proposedName);
    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, QDialog::Rejected);
    QString path;
    if (dialog) {
        if (result == QDialog::Accepted)
            path = dialog->selectedFiles().value(0);
        dialog->deleteLater();
    }
    if (!owner || path.isEmpty())
        co_return std::nullopt;
    writeFileAtomically(path, bytes);
    co_return path;
}

} // namespace vormeld

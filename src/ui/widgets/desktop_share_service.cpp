/*
 * Shares a file on the desktop by filling in a save request from the file's name and handing it,
 * with the bytes, to saveBytesWithDialog, whose optional path is passed on unchanged.
 */
#include "ui/widgets/desktop_share_service.h"

#include "ui/widgets/save_file_dialog.h"

#include <QFileInfo>
#include <QWidget>

namespace vormeld {

QCoro::Task<std::optional<QString>> DesktopShareService::shareFile(QObject *parent, QByteArray bytes, QString fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    SaveFileRequest request;
    request.dialogTitle = QStringLiteral("Save ") + fileName;
    request.objectName = QStringLiteral("shareSaveDialog");
    // "invoice.pdf" gives the filter "PDF files (*.pdf)" and the default suffix "pdf". A name
    // without a suffix leaves both unset, since "*." would be a useless pattern.
    if (!suffix.isEmpty()) {
        request.nameFilter = suffix.toUpper() + QStringLiteral(" files (*.") + suffix + QStringLiteral(")");
        request.defaultSuffix = suffix;
    }
    request.proposedName = fileName;
    QWidget *window = qobject_cast<QWidget *>(parent);
    QCoro::Task<std::optional<QString>> saving = saveBytesWithDialog(window, request, std::move(bytes));
    const std::optional<QString> path = co_await std::move(saving);
    co_return path;
}

} // namespace vormeld

#include "ui/widgets/desktop_image_picker.h"

#include "platform/async/worker.h"
#include "platform/files/image_fit.h"
#include "ui/widgets/await_result.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

namespace vormeld {

namespace {

QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(u' '));
}

} // namespace

QCoro::Task<std::optional<PickedImage>> DesktopImagePicker::pickImage(QObject *parent, ImagePickOptions options)
{
    QWidget *owner = qobject_cast<QWidget *>(parent);
    QPointer<QFileDialog> dialog = new QFileDialog(owner ? owner->window() : nullptr, QStringLiteral("Choose an image"),
                                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                   imageFilter());
    dialog->setObjectName(QStringLiteral("imagePickerDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, QDialog::Rejected);
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (files.isEmpty())
        co_return std::nullopt;

    // Reading, decoding and scaling a large photo takes up to seconds: on a
    // worker, while the caller shows its busy mark.
    const QString path = files.first();
    auto work = [path, options] { return readPickedImage(path, options); }; // made before the await
    co_return co_await onWorker(std::move(work));
}

} // namespace vormeld

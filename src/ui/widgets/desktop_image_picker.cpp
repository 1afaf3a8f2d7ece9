/*
 * Runs a file dialog as a coroutine and turns the chosen paths into decoded images. chooseFiles
 * shows the dialog and yields the paths, pickImages trims that list and reads the files on a
 * worker, and pickImage is the single-image case built on pickImages. Cancelling is not an error:
 * it travels up as an empty list and ends as an empty result or nullopt.
 */
#include "ui/widgets/desktop_image_picker.h"

#include "platform/async/worker.h"
#include "platform/error/error.h"
#include "platform/files/image_fit.h"
#include "ui/widgets/await_result.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace vormeld {

namespace {

QString imageFilter()
{
    QStringList patterns;
    // The patterns follow the image plugins present at run time: with png and jpg alone the filter
    // reads "Images (*.png *.jpg);;All files (*)".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(u' '));
}

} // namespace

QCoro::Task<QStringList> DesktopImagePicker::chooseFiles(QObject *parent, bool several)
{
    QWidget *owner = qobject_cast<QWidget *>(parent);
    // The dialog is a child of the owner's window and can be destroyed with it during the await,
    // so a QPointer, which then turns null, is tested before the dialog is used again.
    QPointer<QFileDialog> dialog = new QFileDialog(owner ? owner->window() : nullptr,
                                                   several ? QStringLiteral("Choose images") : QStringLiteral("Choose an image"),
                                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                   imageFilter());
    dialog->setObjectName(QStringLiteral("imagePickerDialog"));
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, QDialog::Rejected);
    if (!dialog)
        co_return QStringList();
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return files;
}

QCoro::Task<std::optional<PickedImage>> DesktopImagePicker::pickImage(QObject *parent, ImagePickOptions options)
{
    ImagePickOptions one = options;
    one.maxCount = 1;
    QCoro::Task<PickedImages> picking = pickImages(parent, one);
    const PickedImages picked = co_await std::move(picking);
    // With maxCount 1 there is at most one file, hence one image or one failure. The failure,
    // which pickImages only records, becomes an exception here.
    if (!picked.failures.isEmpty())
        throw AppException(picked.failures.first());
    if (picked.images.isEmpty())
        co_return std::nullopt;
    co_return picked.images.first();
}

QCoro::Task<PickedImages> DesktopImagePicker::pickImages(QObject *parent, ImagePickOptions options)
{
    QCoro::Task<QStringList> choosing = chooseFiles(parent, options.maxCount > 1);
    const QStringList files = co_await std::move(choosing);
    // A maxCount of zero or less keeps no file, and the result is then empty even when files were
    // chosen.
    const QStringList chosen = files.mid(0, std::max(0, options.maxCount));
    if (chosen.isEmpty())
        co_return PickedImages();
    // Reading, decoding and scaling large photos takes up to seconds: on a
    // worker, while the caller shows its busy mark.
    auto work = [chosen, options] { // made before the await
        PickedImages picked;
        for (const QString &path : chosen) {
            // The try sits inside the loop so that a failing file adds its message and the loop
            // goes on. Only AppException is caught; another exception type would end the whole
            // batch.
            try {
                picked.images.append(readPickedImage(path, options));
            } catch (const AppException &e) {
                picked.failures.append(e.message());
            }
        }
        return picked;
    };
    co_return co_await onWorker(std::move(work));
}

} // namespace vormeld

#include "ui/widgets/desktop_image_picker.h"

#include "platform/error/error.h"
#include "platform/files/image_fit.h"
#include "ui/widgets/await_result.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace vormeld {

namespace {

QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(u' '));
}

PickedImage readPicked(const QString &path, const ImagePickOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("The file \"%1\" could not be read: %2")
                               .arg(QFileInfo(path).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    return fitPickedImage(bytes, QFileInfo(path).fileName(), path, options);
}

} // namespace

QCoro::Task<QStringList> DesktopImagePicker::chooseFiles(QObject *parent, bool several)
{
    QWidget *owner = qobject_cast<QWidget *>(parent);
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
    QCoro::Task<QStringList> choosing = chooseFiles(parent, false);
    const QStringList files = co_await std::move(choosing);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return readPicked(files.first(), options);
}

QCoro::Task<QList<PickedImage>> DesktopImagePicker::pickImages(QObject *parent, ImagePickOptions options)
{
    QCoro::Task<QStringList> choosing = chooseFiles(parent, options.maxCount > 1);
    const QStringList files = co_await std::move(choosing);
    QList<PickedImage> picked;
    for (const QString &path : files.mid(0, std::max(0, options.maxCount)))
        picked.append(readPicked(path, options));
    co_return picked;
}

} // namespace vormeld

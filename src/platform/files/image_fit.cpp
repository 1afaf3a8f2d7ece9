#include "platform/files/image_fit.h"

#include "platform/error/error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

#include <algorithm>

namespace vormeld {

namespace {

bool exceeds(const QSize &size, const ImagePickOptions &options)
{
    return (options.maxWidth > 0 && size.width() > options.maxWidth)
        || (options.maxHeight > 0 && size.height() > options.maxHeight);
}

// The largest size of `size`'s proportions within the bounds, each side rounded
// to the nearest pixel (never past a bound, never below 1).
QSize fitted(const QSize &size, const ImagePickOptions &options)
{
    const qreal bw = options.maxWidth > 0 ? options.maxWidth : size.width();
    const qreal bh = options.maxHeight > 0 ? options.maxHeight : size.height();
    const qreal scale = qMin(bw / size.width(), bh / size.height());
    return QSize(qBound(1, qRound(size.width() * scale), int(bw)), qBound(1, qRound(size.height() * scale), int(bh)));
}

QString withSuffix(const QString &fileName, const QString &suffix)
{
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("image") : info.completeBaseName();
    return base + u'.' + suffix;
}

// An alpha channel that is fully opaque is no transparency: such a photo goes out as JPEG.
bool hasTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 255)
                return true;
        }
    }
    return false;
}

} // namespace

PickedImage fitPickedImage(const QByteArray &bytes, const QString &fileName, const QString &path,
                           const ImagePickOptions &options)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size the user sees: a photo turned by its camera tag counts turned.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw AppException(QStringLiteral("The file \"%1\" is not an image that can be read.")
                               .arg(QFileInfo(fileName).fileName()));

    const bool tooLarge = options.maxBytes > 0 && bytes.size() > options.maxBytes;
    if (!exceeds(image.size(), options) && !tooLarge) {
        return PickedImage{bytes, QFileInfo(fileName).fileName(), path,
                           QMimeDatabase().mimeTypeForData(bytes).name()};
    }

    QImage scaled = exceeds(image.size(), options)
                        ? image.scaled(fitted(image.size(), options), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        : image;
    const bool png = hasTransparency(scaled);
    if (!png)
        scaled = scaled.convertToFormat(QImage::Format_RGB32);
    int quality = options.quality;
    const auto encode = [&] {
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, png ? "png" : "jpeg");
        if (!png)
            writer.setQuality(quality);
        if (!writer.write(scaled))
            throw AppException(QStringLiteral("The image could not be converted: ") + writer.errorString());
        return encoded;
    };
    QByteArray encoded = encode();
    // Over the bound: a photo first loses quality (down to 60), then size, a
    // picture with transparency only size.
    while (options.maxBytes > 0 && encoded.size() > options.maxBytes && scaled.width() > 16
           && scaled.height() > 16) {
        if (!png && quality > 60)
            quality = std::max(60, quality - 10);
        else
            scaled = scaled.scaled(scaled.size() * 0.8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        encoded = encode();
    }
    return PickedImage{encoded, withSuffix(fileName, png ? QStringLiteral("png") : QStringLiteral("jpg")), path,
                       png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")};
}

PickedImage readPickedImage(const QString &path, const ImagePickOptions &options)
{
    const QFileInfo info(path);
    const auto tooLarge = [&] {
        return AppException(QStringLiteral("The file \"%1\" is larger than %2 MB. Please choose a smaller image.")
                                .arg(info.fileName())
                                .arg(double(options.maxFileBytes) / (1024 * 1024), 0, 'g', 3));
    };
    if (options.maxFileBytes > 0 && info.size() > options.maxFileBytes)
        throw tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(
            QStringLiteral("The file \"%1\" could not be read: %2").arg(info.fileName(), file.errorString()));
    // At most one byte past the bound: a file that grew since it was looked at
    // is still refused, without reading it all.
    const QByteArray bytes = options.maxFileBytes > 0 ? file.read(options.maxFileBytes + 1) : file.readAll();
    if (options.maxFileBytes > 0 && bytes.size() > options.maxFileBytes)
        throw tooLarge();
    return fitPickedImage(bytes, info.fileName(), path, options);
}

} // namespace vormeld

#include "platform/files/image_fit.h"

#include "platform/error/error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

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

    if (!exceeds(image.size(), options)) {
        return PickedImage{bytes, QFileInfo(fileName).fileName(), path,
                           QMimeDatabase().mimeTypeForData(bytes).name()};
    }

    const QImage scaled =
        image.scaled(fitted(image.size(), options), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bool png = hasTransparency(scaled);
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, png ? "png" : "jpeg");
    if (!png)
        writer.setQuality(options.quality);
    const QImage toWrite = png ? scaled : scaled.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(toWrite))
        throw AppException(QStringLiteral("The image could not be converted: ") + writer.errorString());
    return PickedImage{encoded, withSuffix(fileName, png ? QStringLiteral("png") : QStringLiteral("jpg")), path,
                       png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")};
}

} // namespace vormeld

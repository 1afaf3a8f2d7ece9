/*
 * Decodes a picture in one pass, first asking the reader for the stored size so that a smaller
 * target can be set before any pixels are read.
 */
#include "platform/images/image_decode.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

namespace vormeld {

QImage decodeImage(const QByteArray &bytes, const QString &path, QSize shown, Qt::AspectRatioMode mode)
{
    // The reader keeps a pointer to this buffer, so it is declared first and destroyed last.
    QBuffer buffer;
    QImageReader reader;
    if (!bytes.isNull()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setAutoTransform(true);
    QSize stored = reader.size(); // before the turn
    if (shown.isEmpty() || !stored.isValid())
        return reader.read();
    // This bit is also part of a 270 degree turn. A 4000×3000 photo turned this way is 3000×4000
    // upright, fits 300×300 as 225×300, and is requested as 300×225.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize wanted = upright.scaled(shown, mode);
    if (wanted.width() >= upright.width() || wanted.height() >= upright.height())
        return reader.read();
    // The reader scales before it turns.
    reader.setScaledSize(turned ? wanted.transposed() : wanted);
    return reader.read();
}

} // namespace vormeld

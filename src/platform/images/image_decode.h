#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vormeld {

// Decodes the picture in `bytes` (or, when `bytes` is null, in the file at
// `path`) with the camera's turn applied, at no more pixels than it takes to
// show it at `shown` device pixels: fitted into `shown` (Qt::KeepAspectRatio) or
// covering it (Qt::KeepAspectRatioByExpanding); a picture already that small,
// or an empty `shown`, comes at its own size. A JPEG is decoded at the smaller
// size directly, which costs a fraction of decoding it whole. A null image when
// nothing decodes. Safe on any thread: meant for a worker (onWorker).
QImage decodeImage(const QByteArray &bytes, const QString &path, QSize shown,
                   Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

} // namespace vormeld

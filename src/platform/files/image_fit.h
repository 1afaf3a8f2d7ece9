#pragma once

#include "platform/files/image_picker.h"

#include <QByteArray>
#include <QString>

namespace vormeld {

// What an image picker hands back for the file `fileName` holding `bytes`, under
// `options`: an image larger than maxWidth × maxHeight is scaled down to fit,
// keeping its proportions, and re-encoded (PNG when it has transparency, else
// JPEG at options.quality), its name taking the new format's extension; one that
// already fits comes back byte for byte. With options.maxBytes, a result
// larger than that is encoded again at a lower quality, then smaller, until it
// fits. Throws an AppException when the bytes do not decode as an image. `path`
// is copied into the result as it is.
PickedImage fitPickedImage(const QByteArray &bytes, const QString &fileName, const QString &path,
                           const ImagePickOptions &options);

// Reads the file at `path` and fits it (fitPickedImage). A file larger than
// options.maxFileBytes is refused before it is read. Throws an AppException
// naming the file when it is too large, cannot be read or is no image. Meant
// for a worker thread: a photo of many megapixels takes a second to decode.
PickedImage readPickedImage(const QString &path, const ImagePickOptions &options);

} // namespace vormeld

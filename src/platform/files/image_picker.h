#pragma once

#include "platform/error/error.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>

#include <functional>

#include <optional>

class QObject;

namespace vormeld {

// What a screen asks of a picked image: a larger one is scaled down to fit
// maxWidth × maxHeight (0 = no bound on that side), keeping its proportions, and
// re-encoded (PNG when it has transparency, else JPEG at `quality`); one that
// already fits (in size and in bytes) comes back byte for byte.
struct ImagePickOptions
{
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = 85;
    // A file larger than this is refused before it is read (0: any size).
    qint64 maxFileBytes = 0;
    // What comes back holds at most this many bytes: a larger file is
    // re-encoded, at a lower quality and then smaller, until it fits (0: any).
    qint64 maxBytes = 0;
    // pickImages: at most this many images (further ones chosen are dropped).
    int maxCount = 1;
};

struct PickedImage
{
    QByteArray bytes;
    // The file's name as the user picked it, with the extension of what `bytes`
    // now hold (a re-encoded photo "a.heic" comes back as "a.jpg").
    QString fileName;
    // The local path it was read from (empty for images that never were a file).
    QString path;
    QString mimeType;
};

// What one choice of several images gives: the images that could be read, in
// the order chosen, and for every file that could not (too large, unreadable,
// not an image) a sentence naming it.
struct PickedImages
{
    QList<PickedImage> images;
    QStringList failures;
};

// Lets the user choose an image file from the desktop. `pickImage` answers
// nothing when the user cancels, and throws an AppException when the file cannot
// be read or does not decode as an image.
class ImagePicker
{
public:
    virtual ~ImagePicker() = default;

    // `parent` is the window the file dialog belongs to (may be null).
    virtual QCoro::Task<std::optional<PickedImage>> pickImage(QObject *parent, ImagePickOptions options) = 0;
    // Several images in one choice, at most options.maxCount, in the order
    // chosen; nothing when the user cancels. A file that cannot be taken is
    // named among the failures and the others are kept. Without a picker of
    // its own for several, one pickImage.
    virtual QCoro::Task<PickedImages> pickImages(QObject *parent, ImagePickOptions options);
};

inline QCoro::Task<PickedImages> ImagePicker::pickImages(QObject *parent, ImagePickOptions options)
{
    PickedImages picked;
    try {
        QCoro::Task<std::optional<PickedImage>> picking = pickImage(parent, options);
        std::optional<PickedImage> one = co_await std::move(picking);
        if (one)
            picked.images.append(std::move(*one));
    } catch (const AppException &e) {
        picked.failures.append(e.message());
    }
    co_return picked;
}

// For tests: answers the queued results in order (nothing = cancelled), and
// records the options of every call.
class ScriptedImagePicker final : public ImagePicker
{
public:
    // One choice: an image, or nothing (cancelled).
    void queue(std::optional<PickedImage> result)
    {
        m_results.append(result ? QList<PickedImage>{std::move(*result)} : QList<PickedImage>());
        m_failures.append(QStringList());
    }
    // One choice of several images, answered as they are (the limit is the
    // caller's to keep), with the files that could not be taken.
    void queueMany(QList<PickedImage> results, QStringList failures = {})
    {
        m_results.append(std::move(results));
        m_failures.append(std::move(failures));
    }
    // Awaited by every choice before it answers (a test holds a choice with it).
    std::function<QCoro::Task<>()> gate;
    const QList<ImagePickOptions> &calls() const { return m_calls; }

    QCoro::Task<std::optional<PickedImage>> pickImage(QObject *, ImagePickOptions options) override
    {
        m_calls.append(options);
        if (gate)
            co_await gate();
        const QList<PickedImage> result = m_results.isEmpty() ? QList<PickedImage>() : m_results.takeFirst();
        if (!m_failures.isEmpty())
            m_failures.removeFirst();
        co_return result.isEmpty() ? std::nullopt : std::optional<PickedImage>(result.first());
    }
    QCoro::Task<PickedImages> pickImages(QObject *, ImagePickOptions options) override
    {
        m_calls.append(options);
        if (gate)
            co_await gate();
        PickedImages picked;
        if (!m_results.isEmpty())
            picked.images = m_results.takeFirst();
        if (!m_failures.isEmpty())
            picked.failures = m_failures.takeFirst();
        co_return picked;
    }

private:
    QList<QList<PickedImage>> m_results;
    QList<QStringList> m_failures;
    QList<ImagePickOptions> m_calls;
};

} // namespace vormeld

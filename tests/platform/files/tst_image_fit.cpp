// Fitting a picked image to the size a screen asks for: larger images scaled down
// with their proportions and re-encoded in the right format, fitting ones left
// byte for byte, and files that are no image refused.

#include "platform/error/error.h"
#include "platform/files/image_fit.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace vormeld;

namespace {

// Encodes in memory through a buffer that writes into the returned array. A quality of -1 leaves
// the choice to Qt's default for the format.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture with detail (so the encoder's quality shows in its size), opaque or
// with a transparent half.
QImage picture(QSize size, bool transparent)
{
    // The constructor leaves the pixels uninitialised, so the loops have to set every one of them.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The transparent half is the left one, so pixel (0, 0) tells the tests whether
            // transparency survived.
            const int alpha = transparent && x < size.width() / 2 ? 0 : 255;
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 13) % 256, ((x ^ y) * 3) % 256, alpha));
        }
    }
    return image;
}

// At most 600 wide and 300 high, with encoder quality 90. The byte limits keep their defaults
// here; tests that need them copy these options and set them.
const ImagePickOptions logo{600, 300, 90};

// Noise: no encoder makes it small.
QImage noise(QSize size, bool transparent)
{
    // With transparency asked for, just the 20 leftmost columns are clear and the rest is opaque
    // noise, so the file stays large while pixel (0, 0) still shows the alpha.
    QImage image(size, QImage::Format_ARGB32);
    // The fixed seed gives the same pixels, and so about the same encoded size, on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (random.generate() & 0xffffff) | (transparent && x < 20 ? 0u : 0xff000000u));
    return image;
}

} // namespace

// Lets the options travel as a test data column. The macro has to stand outside any namespace and
// before the first addColumn that uses the type.
Q_DECLARE_METATYPE(vormeld::ImagePickOptions)

class TestImageFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeImagesAreScaledToFitAndReencoded_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QByteArray>("sourceFormat");
        QTest::addColumn<QSize>("fitted");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");

        // The smaller of the two ratios decides: 600/1800 is 1/3 and 300/600 is 1/2, so both sides
        // shrink to a third, giving 600 x 200.
        QTest::newRow("wide photo: bound by the width")
            << QSize(1800, 600) << false << QByteArray("jpeg") << QSize(600, 200) << "a.jpg" << "image/jpeg";
        // The width already fits, but 300/1200 asks for a quarter, so the width drops to 100 as
        // well.
        QTest::newRow("tall photo: bound by the height")
            << QSize(400, 1200) << false << QByteArray("jpeg") << QSize(100, 300) << "a.jpg" << "image/jpeg";
        // Both sides are too large; the height's third beats the width's half. With no
        // transparency to keep, the format and the extension change to JPEG.
        QTest::newRow("opaque png goes out as jpeg")
            << QSize(1200, 900) << false << QByteArray("png") << QSize(400, 300) << "a.jpg" << "image/jpeg";
        // JPEG has no alpha channel, so re-encoding to it would lose the clear half.
        QTest::newRow("transparent png stays png")
            << QSize(1000, 1000) << true << QByteArray("png") << QSize(300, 300) << "a.png" << "image/png";
        // One pixel too wide is enough to scale. The height becomes 100 x 600/601, about 99.8, and
        // is rounded to 100 instead of cut to 99.
        QTest::newRow("one side over the bound")
            << QSize(601, 100) << false << QByteArray("png") << QSize(600, 100) << "a.jpg" << "image/jpeg";
    }

    void largeImagesAreScaledToFitAndReencoded()
    {
        QFETCH(QSize, source);
        QFETCH(bool, transparent);
        QFETCH(QByteArray, sourceFormat);
        QFETCH(QSize, fitted);
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);

        const QByteArray bytes = encoded(picture(source, transparent), sourceFormat.constData());
        // A JPEG source arrives as a.jpeg and is expected back as a.jpg, so the extension is set
        // by the output format even when the format did not change. The path is handed through
        // untouched.
        const PickedImage picked = fitPickedImage(bytes, QStringLiteral("a.") + sourceFormat, "/x/a", logo);

        QImage result;
        QVERIFY(result.loadFromData(picked.bytes));
        QCOMPARE(result.size(), fitted);
        QCOMPARE(picked.fileName, fileName);
        QCOMPARE(picked.mimeType, mimeType);
        QCOMPARE(picked.path, QStringLiteral("/x/a"));
        // An opaque result may or may not carry an alpha channel; what counts is whether the
        // corner pixel is actually clear.
        QCOMPARE(result.hasAlphaChannel() && result.pixelColor(0, 0).alpha() == 0, transparent);
    }

    void theQualityReachesTheEncoder()
    {
        const QByteArray bytes = encoded(picture(QSize(1200, 600), false), "png");
        const PickedImage fine = fitPickedImage(bytes, "a.png", {}, {600, 300, 90});
        const PickedImage coarse = fitPickedImage(bytes, "a.png", {}, {600, 300, 10});
        // Size stands in for quality, as both results have the same pixels to encode. Asking for
        // less than half leaves room for differences between encoder versions, yet fails if the
        // quality is ignored.
        QVERIFY2(coarse.bytes.size() * 2 < fine.bytes.size(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(coarse.bytes.size()).arg(fine.bytes.size())));
    }

    void fittingImagesComeBackByteForByte_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<ImagePickOptions>("options");
        QTest::newRow("small png") << QSize(120, 60) << QByteArray("png") << logo;
        // The bounds are inclusive: an image of exactly 600 x 300 is not encoded again.
        QTest::newRow("exactly the bound") << QSize(600, 300) << QByteArray("jpeg") << logo;
        // Default options set no size limit, so even this large picture passes through.
        QTest::newRow("no bound at all") << QSize(3000, 2000) << QByteArray("png") << ImagePickOptions{};
    }

    void fittingImagesComeBackByteForByte()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(ImagePickOptions, options);
        // Transparency is asked for in the JPEG row too, where the encoder drops it; that does no
        // harm, since this test compares bytes and not pixels.
        const QByteArray bytes = encoded(picture(size, true), format.constData());
        // The name is given as a full path and must come back as its last part. The extension
        // .file says nothing about the format, so the MIME type has to come from the content.
        const PickedImage picked = fitPickedImage(bytes, "/pics/logo.file", "/pics/logo.file", options);
        QCOMPARE(picked.bytes, bytes);
        QCOMPARE(picked.fileName, QStringLiteral("logo.file"));
        QCOMPARE(picked.mimeType, format == "png" ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"));
    }

    // The stored logo stays small whatever the file: one within the size
    // bounds but over the byte bound is encoded again, smaller.
    void aLargeResultIsEncodedSmaller_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QString>("mimeType");
        // At three bytes a pixel, 600 x 300 makes 540,000 bytes, far over the 204,800 allowed
        // below, though the dimensions fit.
        QTest::newRow("a bitmap within 600 x 300") << QByteArray("bmp") << false << "image/jpeg";
        // PNG must be kept for the alpha and compresses noise badly, so the byte bound can hardly
        // be met without fewer pixels.
        QTest::newRow("a noisy png with transparency") << QByteArray("png") << true << "image/png";
        QTest::newRow("a noisy opaque png") << QByteArray("png") << false << "image/jpeg";
    }
    void aLargeResultIsEncodedSmaller()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, transparent);
        QFETCH(QString, mimeType);
        const QByteArray bytes = encoded(noise(QSize(600, 300), transparent), format.constData());
        ImagePickOptions options = logo;
        options.maxBytes = 200 * 1024;
        // Guards the test itself: if the source already fitted, the checks below would prove
        // nothing.
        QVERIFY(bytes.size() > options.maxBytes);
        const PickedImage picked = fitPickedImage(bytes, "logo." + format, {}, options);
        QVERIFY2(picked.bytes.size() <= options.maxBytes, qPrintable(QString::number(picked.bytes.size())));
        QCOMPARE(picked.mimeType, mimeType);
        QImage result;
        QVERIFY(result.loadFromData(picked.bytes));
        // The source is 2:1, so width minus twice the height should be 0; a difference of 2 allows
        // for rounding each side to whole pixels.
        QVERIFY(qAbs(result.width() - 2 * result.height()) <= 2); // its proportions kept
        QCOMPARE(result.pixelColor(0, 0).alpha() == 0, transparent);
        // A small file within the bounds still comes back as it was.
        const QByteArray small = encoded(picture(QSize(100, 50), true), "png");
        // Uses the same options with the byte bound set, to show that the bound alone does not
        // force a new encoding.
        QCOMPARE(fitPickedImage(small, "a.png", {}, options).bytes, small);
    }

    // A file over the limit is refused by its size alone: even one that cannot
    // be read is refused for its size, so nothing of it was read.
    void aLargeFileIsRefusedBeforeItIsRead()
    {
        QTemporaryDir dir;
        ImagePickOptions options = logo;
        options.maxFileBytes = 10LL * 1024 * 1024;
        const QString path = dir.filePath("huge.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing gives the file its length, one byte over the limit, without writing 10 MB of
        // content.
        QVERIFY(file.resize(options.maxFileBytes + 1));
        file.close();
        // Has to come after the writing is done, as it takes away the right to read the file.
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner)); // unreadable
        try {
            readPickedImage(path, options);
            QFAIL("no error");
        } catch (const AppException &error) {
            // The message names the file without its directory and shows the limit in units of
            // 1024 x 1024 bytes, so 10,485,760 reads as 10 MB.
            QCOMPARE(error.text(),
                     QStringLiteral("Exception: The file \"huge.png\" is larger than 10 MB. Please choose a smaller image."));
        }
        // Within the limit it is read and fitted.
        const QString fine = dir.filePath("fine.jpg");
        QFile small(fine);
        QVERIFY(small.open(QIODevice::WriteOnly));
        // 1200 x 600 halves exactly to 600 x 300, so the size check below needs no tolerance.
        small.write(encoded(picture(QSize(1200, 600), false), "jpeg"));
        small.close();
        const PickedImage picked = readPickedImage(fine, options);
        // The reading function reports the full path it was given, not just the name.
        QCOMPARE(picked.path, fine);
        QImage result;
        QVERIFY(result.loadFromData(picked.bytes));
        QCOMPARE(result.size(), QSize(600, 300));
    }

    void aFileThatIsNoImageIsRefused()
    {
        // The .png name must not be enough: one input is text with a PDF header, the other has no
        // bytes at all.
        for (const QByteArray &bytes : {QByteArray("%PDF-1.4 not a picture"), QByteArray()}) {
            try {
                fitPickedImage(bytes, "notes.png", {}, logo);
                QFAIL("no error");
            } catch (const AppException &error) {
                // The loose check ties the test to the file name, which the user needs, and not to
                // the exact wording.
                QVERIFY2(error.text().contains("notes.png"), qPrintable(error.text()));
            }
        }
    }
};

VORMELD_TEST_MAIN(TestImageFit)
#include "tst_image_fit.moc"

// The desktop image picker end to end: its file dialog over the asking window,
// a chosen large file fitted to the asked size, a cancel, a file that is no
// image reported as an error, and a choice of several with bad files among them.

#include "platform/error/error.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/desktop_image_picker.h"

#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Answers the picker's dialog once it is open: chooses `path`, or cancels when
// empty; with `several`, those files of the folder `path` as the user types
// them, each in double quotes.
void answerDialog(QWidget &window, const QString &path, const QStringList &several = {})
{
    QTimer::singleShot(0, &window, [&window, path, several] {
        auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("imagePickerDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        if (several.isEmpty()) {
            dialog->selectFile(path);
        } else {
            dialog->setDirectory(path);
            dialog->selectFile(QLatin1Char('"') + several.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        }
        static_cast<QDialog *>(dialog)->accept();
    });
}

} // namespace

class TestDesktopImagePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void aChosenFileIsReadAndFitted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.png");
        QImage big(1200, 1200, QImage::Format_RGB32);
        big.fill(Qt::darkCyan);
        QVERIFY(big.save(path));

        QWidget window;
        window.show();
        DesktopImagePicker picker;
        answerDialog(window, path);
        const std::optional<PickedImage> picked = runTask(picker.pickImage(&window, {600, 300, 90}));
        QVERIFY(picked);
        QImage result;
        QVERIFY(result.loadFromData(picked->bytes));
        QCOMPARE(result.size(), QSize(300, 300));
        QCOMPARE(picked->fileName, QStringLiteral("big.jpg"));
        QCOMPARE(picked->path, path);
        QTRY_VERIFY(!window.findChild<QFileDialog *>());
    }

    void cancellingGivesNothing()
    {
        QWidget window;
        window.show();
        DesktopImagePicker picker;
        answerDialog(window, {});
        QCOMPARE(runTask(picker.pickImage(&window, {600, 300, 90})), std::nullopt);
    }

    void aFileThatIsNoImageIsAnError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("logo.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just text");
        file.close();

        QWidget window;
        window.show();
        DesktopImagePicker picker;
        answerDialog(window, path);
        QVERIFY_THROWS_EXCEPTION(AppException, runTask(picker.pickImage(&window, {600, 300, 90})));
    }

    // One choice of several: every file that can be read is kept, in order,
    // and each one that cannot is named, the one too large refused unread.
    void aBadFileAmongSeveralIsNamedAndTheOthersKept()
    {
        QTemporaryDir dir;
        const auto writeImage = [&dir](const QString &name, const QColor &colour) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(colour);
            QVERIFY(image.save(dir.filePath(name)));
        };
        writeImage("first.png", Qt::red);
        writeImage("last.png", Qt::blue);
        QFile text(dir.filePath("notes.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just text");
        text.close();
        QFile huge(dir.filePath("huge.png"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(50LL * 1024 * 1024 + 1)); // sparse: one byte over
        huge.close();

        QWidget window;
        window.show();
        DesktopImagePicker picker;
        answerDialog(window, dir.path(), {"first.png", "notes.png", "huge.png", "last.png"});
        ImagePickOptions options{600, 300, 90};
        options.maxFileBytes = 50LL * 1024 * 1024;
        options.maxCount = 10;
        const PickedImages picked = runTask(picker.pickImages(&window, options));
        QStringList names;
        for (const PickedImage &image : picked.images)
            names << image.fileName;
        QCOMPARE(names, (QStringList{"first.png", "last.png"}));
        QCOMPARE(picked.failures, (QStringList{"The file \"notes.png\" is not an image that can be read.",
                                               "The file \"huge.png\" is larger than 50 MB. Please choose a smaller image."}));
    }
};

VORMELD_TEST_MAIN(TestDesktopImagePicker)
#include "tst_desktop_image_picker.moc"

// The desktop image picker end to end: its file dialog over the asking window,
// a chosen large file fitted to the asked size, a cancel, and a file that is no
// image reported as an error.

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

// Answers the picker's dialog once it is open: chooses `path`, or cancels when empty.
void answerDialog(QWidget &window, const QString &path)
{
    QTimer::singleShot(0, &window, [&window, path] {
        auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("imagePickerDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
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
};

VORMELD_TEST_MAIN(TestDesktopImagePicker)
#include "tst_desktop_image_picker.moc"

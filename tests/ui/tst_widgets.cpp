/*
 * Exercises the vormeld widgets as live Qt objects and checks what they paint, how they size
 * themselves, which keys and clicks they answer and what result they hand back. Qt Test calls
 * init() ahead of each test function and each data row, so every check starts from the plain_light
 * theme; a slot ending in _data fills the table that its namesake reads with QFETCH. Painting is
 * judged by grabbing a widget into an image and reading pixels, dialogs and sheets by sending
 * input and then running the returned task to its answer. Message bar times are driven by a
 * ManualClock, whereas the first-paint and picture-release tests wait in real time. The tests that
 * touch the background cache share one folder, so they switch QStandardPaths to test mode and
 * empty that folder around their work.
 */
#include "platform/async/clock.h"
#include "support/keyboard_walk.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/first_paint.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/saving_dialog.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_background.h"
#include "ui/widgets/vormeld_loader.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

using namespace std::chrono_literals;
using namespace vormeld;

namespace {

// grab() renders the widget off screen, so it need not be shown first. A 64 x 40 widget at device
// ratio 1 is read at (32, 20).
QColor centrePixel(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// An unreadable picture in the "assets" folder beside the test executable, which
// assetPath() prefers to the compiled-in one. Removed again at the end.
class BrokenAssetBesideExecutable
{
public:
    // Members are initialised in declaration order, so m_rootExisted records whether the folder
    // was there before mkpath() in the body creates it. assetName has to start with "assets/",
    // otherwise the file lands outside m_root and the destructor's folder removal misses it.
    explicit BrokenAssetBesideExecutable(const QString &assetName)
        : m_root(QCoreApplication::applicationDirPath() + QStringLiteral("/assets")),
          m_file(QCoreApplication::applicationDirPath() + QLatin1Char('/') + assetName),
          m_rootExisted(QFileInfo::exists(m_root))
    {
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        QFile file(m_file);
        // A failed open is passed over silently here. The test notices it by comparing assetPath()
        // with path() before it relies on the broken picture.
        if (file.open(QIODevice::WriteOnly))
            file.write("not a picture");
    }
    ~BrokenAssetBesideExecutable()
    {
        // A folder that was there before may hold other files, so just the one file goes.
        // Otherwise the whole tree made by the constructor is removed, subfolders included.
        if (m_rootExisted)
            QFile::remove(m_file);
        else
            QDir(m_root).removeRecursively();
    }
    QString path() const { return m_file; }

private:
    QString m_root;
    QString m_file;
    bool m_rootExisted;
};

// An 800 x 600 window, already on the screen when the constructor returns. Widgets parented to it
// are deleted with it at the end of the test, and the position checks below count on its size.
struct ShownWindow
{
    QWidget window;
    ShownWindow()
    {
        window.resize(800, 600);
        window.show();
    }
};

// A painted button as the tiles are: nothing but its own fill.
class PaintedTile : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent() pure virtual, so it has to be supplied. It draws no
    // focus mark, which means that a ring seen on this tile comes from makeKeyboardButton().
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration.
// No state is kept in members: what tests could pass on to each other is the application's theme,
// which init() sets again, and files on disk, which the tests clear themselves.
class TestWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { applyTheme(*qApp, AppThemeConfig::fromId("plain_light"), 1.0); }

    // Work held for a widget's first paint: never before it while the widget
    // is on the screen, at once when it is not or has been painted, after a
    // while when no paint comes, and never once the widget is gone.
    void workWaitsForTheFirstPaint_data()
    {
        QTest::addColumn<QString>("situation");
        // runsAtOnce is checked right after then() returns, runs after the long wait, and
        // afterAPaint tells whether the widget had been painted by the time the work ran. "never
        // painted" is false, true, false: held at first, run in the end, still without a paint.
        QTest::addColumn<bool>("runsAtOnce");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("afterAPaint");
        QTest::newRow("hidden") << "hidden" << true << true << false;
        QTest::newRow("shown") << "shown" << false << true << true;
        QTest::newRow("painted before") << "painted" << true << true << true;
        QTest::newRow("never painted") << "no paint" << false << true << false;
        QTest::newRow("gone before its paint") << "gone" << false << false << false;
    }
    void workWaitsForTheFirstPaint()
    {
        QFETCH(QString, situation);
        QFETCH(bool, runsAtOnce);
        QFETCH(bool, runs);
        QFETCH(bool, afterAPaint);

        struct CountingWidget : QWidget
        {
            int paints = 0;
            void paintEvent(QPaintEvent *) override { ++paints; }
        };
        auto *widget = new CountingWidget;
        widget->resize(80, 40);
        auto *firstPaint = new FirstPaint(widget);
        // With updates disabled a shown widget gets no paint events, which leaves the time limit
        // as the one thing that can release the work.
        if (situation == u"no paint")
            widget->setUpdatesEnabled(false);
        if (situation != u"hidden")
            widget->show();
        if (situation == u"painted") {
            // Waits for the first paintEvent(), then gives the event loop one more turn so that
            // anything posted by that paint is handled before then() is called.
            QTRY_VERIFY(widget->paints > 0);
            QTest::qWait(0);
        }
        int ran = 0;
        // -1 stands for "has not run". Any run replaces it with the paint count of that moment, 0
        // or more.
        int paintsWhenRun = -1;
        firstPaint->then([&] {
            ++ran;
            paintsWhenRun = widget->paints;
        });
        // No event loop runs between then() and this check, so a count of 1 means that the work
        // ran inside the call itself.
        QCOMPARE(ran, runsAtOnce ? 1 : 0);
        // The held work reads widget->paints, so running it after this delete would touch freed
        // memory. The count has to stay 0 through the wait.
        if (situation == u"gone")
            delete widget;
        // Longer than the longest wait for a paint.
        QTest::qWait(400);
        QCOMPARE(ran, runs ? 1 : 0);
        if (runs)
            QCOMPARE(paintsWhenRun > 0, afterAPaint);
        if (situation != u"gone")
            delete widget;
    }

    void backgroundPaintsColourAndImage()
    {
        VormeldBackground background;
        background.resize(64, 40);

        background.setThemeId("plain_dark");
        QCOMPARE(centrePixel(background), QColor(0x121212));

        // The compiled-in picture shows through over the colour.
        QCOMPARE(assetPath("assets/backgrounds/greenIce.png"), QStringLiteral(":/assets/backgrounds/greenIce.png"));
        background.setThemeId("green_ice");
        QVERIFY(centrePixel(background) != QColor(Qt::white));

        // An unknown id is plain_light.
        background.setThemeId("nope");
        QCOMPARE(centrePixel(background), QColor(0xF5F5F5));
    }

    void backgroundPreparedAheadPaintsTheSameFromItsCache()
    {
        // Test mode moves the standard locations away from the user's own. It must be on before
        // the cache location is asked for, or the removal below would empty the real cache.
        QStandardPaths::setTestModeEnabled(true);
        const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QDir(cacheDir).removeRecursively();
        const auto paintPrepared = [] {
            // The size, theme and ratio match those of the background built next, so that it can
            // take up what was prepared. The conversion to RGB32 gives both grabs one format
            // without alpha, which QImage's comparison needs to judge colours alone.
            VormeldBackground::prepare(QStringLiteral("green_ice"), QSize(64, 40), 1.0);
            VormeldBackground background;
            background.setThemeId("green_ice");
            background.resize(64, 40);
            return background.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage first = paintPrepared();
        const QStringList cached = QDir(cacheDir).entryList(QDir::Files);
        // The folder was emptied first, so this one file belongs to the one theme and size
        // painted. The damage done below to cached.first() depends on that.
        QCOMPARE(cached.size(), 1);
        QCOMPARE(paintPrepared(), first); // read back from the cache

        // A cut-off cache file is composed anew, not shown.
        QFile file(QDir(cacheDir).filePath(cached.first()));
        // ReadWrite leaves the contents in place, so resize(100) keeps the first 100 bytes: a file
        // that starts properly and then breaks off. Closing it before the next paint makes the cut
        // visible to the reader.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(100));
        file.close();
        QCOMPARE(paintPrepared(), first);
        // The comparisons above would also hold if each image were the plain fallback colour. This
        // rules that out: 0xF5F5F5 is what an unknown theme id paints.
        QVERIFY(first.pixelColor(32, 20) != QColor(0xF5F5F5));
        QDir(cacheDir).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
    }

    // A start prepares the window's size and a page's own size under the
    // shell's bars at once: each paints what an unprepared background of its
    // size paints, and a size prepared twice is made once.
    void backgroundPreparedForTwoSizesPaintsEachAsUnprepared()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QDir cacheDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        const auto painted = [](const QSize &size) {
            VormeldBackground background;
            background.setThemeId("green_ice");
            background.resize(size);
            return background.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        // The two sizes share their width and differ in height alone, so a cache that told
        // pictures apart by width would hand one size the other's picture.
        const QSize window(64, 40), page(64, 31);
        // removeRecursively() is not const, hence the temporary copy of the const cacheDir.
        QDir(cacheDir).removeRecursively();
        const QImage plainWindow = painted(window), plainPage = painted(page);

        // Emptied again so that the prepared pictures are not compared with files the unprepared
        // backgrounds may have left, and so that the file count below starts from zero.
        QDir(cacheDir).removeRecursively();
        VormeldBackground::prepare(QStringLiteral("green_ice"), window, 1.0);
        VormeldBackground::prepare(QStringLiteral("green_ice"), page, 1.0);
        VormeldBackground::prepare(QStringLiteral("green_ice"), window, 1.0);
        // Painted in the opposite order to the first two prepare() calls, so neither size can pass
        // merely by being handed the latest or the first picture.
        QCOMPARE(painted(page), plainPage);
        QCOMPARE(painted(window), plainWindow);
        // Three prepare() calls for two distinct sizes leave two files: the repeated window size
        // adds none.
        QCOMPARE(cacheDir.entryList(QDir::Files).size(), 2);
        QVERIFY(plainPage.pixelColor(32, 15) != QColor(0xF5F5F5));
        QDir(cacheDir).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
    }

    // The full-size picture goes a while after a size was made from it; a later
    // resize loads it again and paints what a new background of that size paints.
    void backgroundResizedAfterItsPictureWentPaintsAsANewOne()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QDir cacheDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        const auto grabbed = [](QWidget &widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        QDir(cacheDir).removeRecursively();
        VormeldBackground background;
        background.setThemeId("green_ice");
        background.resize(64, 40);
        const QImage small = grabbed(background);
        // qWait() keeps the event loop turning, so timers can fire and let the full-size picture
        // go. A plain sleep would hold them up and the resize would still find the picture loaded.
        QTest::qWait(2500);
        background.resize(90, 50);
        const QImage resized = grabbed(background);

        // Without this the fresh background could read a file left by the resize, and the
        // comparison would set a picture against itself.
        QDir(cacheDir).removeRecursively();
        VormeldBackground fresh;
        fresh.setThemeId("green_ice");
        fresh.resize(90, 50);
        QCOMPARE(resized, grabbed(fresh));
        QVERIFY(resized.pixelColor(45, 25) != QColor(0xF5F5F5));
        QVERIFY(small.pixelColor(32, 20) != QColor(0xF5F5F5));
        QDir(cacheDir).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
    }

    void backgroundWithUnloadableImageShowsPlainColour()
    {
        // Has to outlive the grab below, because its destructor takes the file away again. A
        // failing QCOMPARE returns from the function, so the clean-up happens then too.
        const BrokenAssetBesideExecutable broken("assets/backgrounds/pinkIce.png");
        // Makes sure that the broken file is the one chosen. Otherwise the compiled-in picture
        // would be used and the failing load would go untested.
        QCOMPARE(assetPath("assets/backgrounds/pinkIce.png"), broken.path());

        VormeldBackground background;
        background.resize(64, 40);
        background.setThemeId("pink_ice");
        // This is the colour of pink_ice itself and not the 0xF5F5F5 of plain_light, so a failed
        // picture costs the image but not the theme.
        QCOMPARE(centrePixel(background), QColor(0xFFF0F5));
    }

    void backgroundFollowsTheAppliedThemeUntilGivenItsOwn()
    {
        VormeldAppWrapper wrapper(new QLabel("page"));
        wrapper.resize(64, 40);
        // No id has been given to the background yet; plain_light comes from the theme that init()
        // applied.
        QCOMPARE(wrapper.background()->themeId(), QStringLiteral("plain_light"));

        applyTheme(*qApp, AppThemeConfig::fromId("plain_dark"), 1.0);
        QCOMPARE(wrapper.background()->themeId(), QStringLiteral("plain_dark"));
        // A corner is read instead of the centre, where the text of the page could be in the way.
        QCOMPARE(wrapper.grab().toImage().pixelColor(0, 0), QColor(0x121212));

        // Giving the background an id of its own ends the following: blue_ice, applied next to the
        // whole application, leaves it unchanged.
        wrapper.background()->setThemeId("red_ice_dark");
        applyTheme(*qApp, AppThemeConfig::fromId("blue_ice"), 1.0);
        QCOMPARE(wrapper.background()->themeId(), QStringLiteral("red_ice_dark"));
    }

    void assetPathRefusesNamesOutsideTheAssets()
    {
        // A name that climbs out of the folder, an absolute path and a name inside the assets
        // without a file all give the same empty string. A caller cannot tell a refusal from a
        // missing picture.
        QCOMPARE(assetPath("../etc/passwd"), QString());
        QCOMPARE(assetPath("/etc/passwd"), QString());
        QCOMPARE(assetPath("assets/backgrounds/none.png"), QString());
        QCOMPARE(assetPath("assets/splash/VormeldVLogo.png"), QStringLiteral(":/assets/splash/VormeldVLogo.png"));
    }

    void loaderAnimatesOnlyWhileShown()
    {
        QWidget page;
        // The loader is a child of a page that is not on the screen, so creating it does not start
        // the animation.
        auto *loader = new VormeldLoader(80, &page);
        QCOMPARE(loader->loaderSize(), 80.0);
        QCOMPARE(loader->minimumSizeHint(), QSize(80, 80));
        QVERIFY(!loader->isAnimating());

        page.show();
        // The checks in this test follow each call directly with no event loop between, so the
        // animation has to start and stop within show() and hide() themselves.
        QVERIFY(loader->isAnimating());

        loader->hide();
        QVERIFY(!loader->isAnimating());
        loader->show();
        QVERIFY(loader->isAnimating());

        // Hiding the page hides the loader with it.
        page.hide();
        QVERIFY(!loader->isAnimating());
    }

    void loaderPaintsInThePrimaryColour()
    {
        applyTheme(*qApp, AppThemeConfig::fromId("red_ice"), 1.0);
        VormeldLoader loader(40);
        const QImage image = loader.grab().toImage();
        // For a loader of 40 the image is 40 pixels wide at device ratio 1, so the centre is (20,
        // 20) and the tip is read at (2, 20). The radius of 18 gives a stroke of 40 - 2 * 18 = 4.
        const QPoint centre(image.width() / 2, image.height() / 2);
        // The solid disc at the arc's leading end (p = 0: on the left, at angle π),
        // on the ring of radius (S − w) / 2 = 18.
        const QColor primary = QApplication::palette().color(QPalette::Highlight);
        const QColor tip = image.pixelColor(centre - QPoint(18, 0));
        // Each channel may be off by 2 to allow for blending at the disc's edge. The alpha test
        // rejects a faint glow that happens to have the right hue.
        QVERIFY2(std::abs(tip.red() - primary.red()) <= 2 && std::abs(tip.green() - primary.green()) <= 2
                     && std::abs(tip.blue() - primary.blue()) <= 2 && tip.alpha() > 240,
                 qPrintable(tip.name(QColor::HexArgb)));
        // The logo at the centre, tinted.
        // The logo inside the ring is the primary colour alone.
        bool logoTinted = false;
        // Searches a square of 21 x 21 pixels, which lies well inside the ring of radius 18, and
        // both loops stop at the first exact match. An exact match is asked for because edge
        // pixels are blends, while the logo's solid parts are not.
        for (int y = centre.y() - 10; y <= centre.y() + 10 && !logoTinted; ++y)
            for (int x = centre.x() - 10; x <= centre.x() + 10 && !logoTinted; ++x)
                logoTinted = image.pixel(x, y) == primary.rgba();
        QVERIFY(logoTinted);
        // The glow fades out inside the widget's own margin: no cut edge.
        QCOMPARE(image.pixelColor(0, centre.y()), loader.palette().color(QPalette::Window));
    }

    void aPreparedLoaderPaintsTheSameLogo()
    {
        applyTheme(*qApp, AppThemeConfig::fromId("red_ice"), 1.0);
        // Both references are taken before prepare(). These loaders are not shown and so do not
        // animate, which is why two grabs of one size can be compared pixel by pixel.
        const QImage prepared = VormeldLoader(48).grab().toImage();
        const QImage other = VormeldLoader(30).grab().toImage();
        VormeldLoader::prepare(48, qApp->devicePixelRatio());
        QCOMPARE(VormeldLoader(48).grab().toImage(), prepared);
        // A loader of another size scales the logo itself.
        QCOMPARE(VormeldLoader(30).grab().toImage(), other);
    }

    void messageBarReplacesAndExpires()
    {
        ShownWindow w;
        auto *page = new QWidget(&w.window);
        ManualClock clock;

        MessageBar *first = MessageBar::show(page, "Error: one", {MessageKind::Error}, clock);
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), &w.window);
        // Counted from the first show(): the bar is replaced at 3 s, still there at 6 s and gone
        // at 7 s. Had the first message's 4 s run on, the bar would have vanished at 4 s.
        clock.advance(3s);
        MessageBar *second = MessageBar::show(page, "Chat saved to /tmp/x.txt", {}, clock);
        // The same object is used again with new text and kind, so a pointer kept from the first
        // call stays valid and bars do not pile up in the window.
        QCOMPARE(second, first);
        QCOMPARE(second->text(), QStringLiteral("Chat saved to /tmp/x.txt"));
        QCOMPARE(second->kind(), MessageKind::Info);
        QCOMPARE(w.window.findChildren<MessageBar *>().size(), 1);

        // The replacement runs its own time: 4 s from now, not from the first.
        clock.advance(3s);
        QCOMPARE(MessageBar::current(page), second);
        clock.advance(1s);
        QCOMPARE(MessageBar::current(page), nullptr);

        // A duration of the caller's own.
        MessageBar::show(page, "Delete failed: x", {MessageKind::Error, {}, 6s}, clock);
        // The limit is inclusive: present at 5.9 s, gone at exactly 6 s.
        clock.advance(5900ms);
        QVERIFY(MessageBar::current(page));
        clock.advance(100ms);
        QVERIFY(!MessageBar::current(page));
    }

    void messageBarBelongsToTheWindowNotThePage()
    {
        ShownWindow w;
        auto *page = new QWidget(&w.window);
        ManualClock clock;
        MessageBar::show(page, "<b>Acme & Co</b> deleted", {MessageKind::Info, QColor(0xB71C1C)}, clock);
        // The bar is a child of the window and not of the page it was shown from, so this delete
        // leaves it alone. Another page in the same window finds it through current().
        delete page; // the router moved on

        auto *next = new QWidget(&w.window);
        MessageBar *bar = MessageBar::current(next);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("<b>Acme & Co</b> deleted"));
        QCOMPARE(bar->findChild<QLabel *>()->textFormat(), Qt::PlainText);
        // At the bottom of the window, inside it.
        QVERIFY(w.window.rect().contains(bar->geometry()));
        // In the window of 600 the bar's lower edge must lie below y = 560, and the check before
        // keeps it from running over the edge.
        QVERIFY(bar->geometry().bottom() > w.window.height() - 40);

        // Shown from a dialog, it goes to the dialog's window.
        QDialog dialog(&w.window);
        // A QDialog is a window of its own in Qt even when it has a parent. Still, the message
        // lands in the bar that the parent window already has, as the equal pointers show.
        MessageBar *fromDialog = MessageBar::show(&dialog, "Failed to create conversation: x", {}, clock);
        QCOMPARE(fromDialog, bar);
    }

    void confirmAnswersTheButtonClicked_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "confirmButton" << true;
        QTest::newRow("cancel") << "cancelButton" << false;
    }
    void confirmAnswersTheButtonClicked()
    {
        QFETCH(QString, button);
        ShownWindow w;
        // confirm() opens its dialog before it returns, so the dialog can be found at once without
        // running the task first.
        auto task = confirm(&w.window, "Delete Conversation", "Are you sure?", "Delete");
        auto *dialog = w.window.findChild<ConfirmDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->findChild<QLabel *>("title")->textFormat(), Qt::PlainText);

        // The button is clicked before anything waits on the task, so the answer has to be kept
        // until runTask() collects it.
        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        QTEST(test::runTask(std::move(task)), "answer");
        // The dialog is not deleted within the click, so the check is repeated while the event
        // loop runs.
        QTRY_VERIFY(!w.window.findChild<ConfirmDialog *>());
    }

    void confirmIsFalseOnEscapeOrWhenTheWindowGoes()
    {
        // Held by pointer so that the window can be destroyed while the second question is still
        // open.
        auto window = std::make_unique<QWidget>();
        window->show();
        auto escaped = confirm(window.get(), "Delete", "Sure?", "Delete");
        QTest::keyClick(window->findChild<ConfirmDialog *>(), Qt::Key_Escape);
        QCOMPARE(test::runTask(std::move(escaped)), false);

        auto orphaned = confirm(window.get(), "Delete", "Sure?", "Delete");
        // Destroying the window takes its child dialog along. The task must then end with false: a
        // task left waiting would leave its caller suspended for good.
        window.reset();
        QCOMPARE(test::runTask(std::move(orphaned)), false);
    }

    // Every kit dialog: Enter presses its confirming button (also from the
    // focus it opens with), but the Cancel the focus stands on; Escape cancels.
    void dialogKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keys"); // "enter", "enter on cancel" or "escape"
        QTest::addColumn<int>("result");
        // Three dialogs by three ways to answer give nine rows. The same expected results apply to
        // each dialog, so a new kind has to follow the same keys.
        for (const char *kind : {"confirm", "saving", "date"}) {
            QTest::addRow("%s, enter", kind) << kind << "enter" << int(QDialog::Accepted);
            QTest::addRow("%s, enter on cancel", kind) << kind << "enter on cancel" << int(QDialog::Rejected);
            QTest::addRow("%s, escape", kind) << kind << "escape" << int(QDialog::Rejected);
        }
    }
    void dialogKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keys);
        QFETCH(int, result);
        ShownWindow w;
        // A small save form: the line edit gives it a field that can hold the focus, and the
        // subclass arranges the base class's two buttons itself. accept() goes straight to
        // QDialog's, so that pressing Save ends the dialog at once.
        struct Saving : SavingDialog
        {
            explicit Saving(QWidget *parent) : SavingDialog(QStringLiteral("Save"), parent)
            {
                auto *layout = new QHBoxLayout(this);
                layout->addWidget(new QLineEdit);
                layout->addWidget(cancelButton());
                layout->addWidget(saveButton());
            }
            void accept() override { QDialog::accept(); }
        };
        QDialog *dialog = nullptr;
        if (kind == QLatin1String("confirm"))
            dialog = new ConfirmDialog("Delete", "Sure?", "Delete", &w.window);
        else if (kind == QLatin1String("saving"))
            dialog = new Saving(&w.window);
        else
            dialog = new DatePicker(QDate(2026, 3, 4), QDate(2026, 1, 1), QDate(2026, 12, 31), &w.window);
        // The three dialogs are handled here through a plain QDialog pointer, which has no
        // accessor for the button, so Cancel is found by its text.
        QPushButton *cancel = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Cancel"))
                cancel = button;
        QVERIFY(cancel);
        // accept() is virtual, so the connection ends up in Saving::accept() although it names
        // QDialog's.
        if (kind == QLatin1String("saving"))
            QObject::connect(dialog->findChild<QPushButton *>("saveButton"), &QPushButton::clicked, dialog, &QDialog::accept);
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->open();
        // The keys are sent once the window is exposed, so that the focus the dialog opens with
        // has been settled.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (keys == QLatin1String("escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (keys == QLatin1String("enter on cancel")) {
            cancel->setFocus();
            QTest::keyClick(cancel, Qt::Key_Return);
        } else {
            // Enter goes to whatever holds the focus at opening, just as a user's key press would.
            // The dialog itself is the target for the date picker and wherever nothing has the
            // focus.
            QWidget *focused = dialog->focusWidget();
            QTest::keyClick(kind == QLatin1String("date") || !focused ? static_cast<QWidget *>(dialog) : focused,
                            Qt::Key_Return);
        }
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        delete dialog;
    }

    void busyConfirmDialogStaysOpen()
    {
        ShownWindow w;
        ConfirmDialog dialog("Delete Conversation", "Sure?", "Delete", &w.window);
        // With this off a click on the confirming button emits confirmClicked but leaves the
        // dialog open, so the caller can do its work and decide when to close it.
        dialog.setAcceptOnConfirm(false);
        QSignalSpy confirmed(&dialog, &ConfirmDialog::confirmClicked);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();

        QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
        QCOMPARE(confirmed.count(), 1);
        dialog.setBusy(true);
        QVERIFY(!dialog.confirmButton()->isEnabled());
        QVERIFY(!dialog.cancelButton()->isEnabled());
        QVERIFY(dialog.confirmButton()->text().isEmpty());
        // Escape and close() take different routes through QDialog, and a busy dialog has to
        // withstand both. Otherwise it could vanish while the work it stands for is still running.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);

        // The work failed: usable again, still open.
        dialog.setBusy(false);
        QCOMPARE(dialog.confirmButton()->text(), QStringLiteral("Delete"));
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        // One finished signal in total: it comes from this click, and the attempts made while busy
        // have added none.
        QCOMPARE(finished.count(), 1);
    }

    void sheetIsNotDismissedWhileFlagged()
    {
        ShownWindow w;
        // Created with new because the sheet deletes itself after closing; on the stack it would
        // be deleted twice.
        auto *sheet = new BottomSheet(&w.window);
        auto *save = new QPushButton("Save");
        sheet->setContent(save);
        QSignalSpy finished(sheet, &BottomSheet::finished);
        sheet->open();
        QVERIFY(sheet->isVisible());
        // The sheet covers the whole window, backdrop included. That is why a click at (10, 10) of
        // the sheet, used below, falls outside its panel.
        QCOMPARE(sheet->geometry(), w.window.rect());

        sheet->setDismissible(false); // a save runs
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(sheet->isOpen());
        QCOMPARE(finished.count(), 0);

        // Its own buttons still close it.
        auto closed = sheet->closed();
        sheet->done(3);
        QCOMPARE(test::runTask(std::move(closed)), 3);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!sheet->isOpen());
        QTRY_VERIFY(!w.window.findChild<BottomSheet *>()); // it deletes itself
    }

    void dismissibleSheetClosesOnEscapeAndBackdropOnly()
    {
        ShownWindow w;
        auto *sheet = new BottomSheet(&w.window);
        sheet->setContent(new QLineEdit);
        sheet->open();
        // A click on the panel leaves it open; the backdrop closes it.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->panel()->geometry().center());
        QVERIFY(sheet->isOpen());
        auto closed = sheet->closed();
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(test::runTask(std::move(closed)), BottomSheet::kDismissed);

        auto *second = new BottomSheet(&w.window);
        auto *field = new QLineEdit;
        second->setContent(field);
        second->open();
        // It slides up from below; its size is settled at once: the content's
        // height, at most 640 wide, centred.
        const QRect panel = second->panel()->geometry();
        QVERIFY(panel.height() <= w.window.height() - second->topGap());
        QCOMPARE(panel.width(), 640);
        QCOMPARE(panel.x(), (w.window.width() - 640) / 2);
        QSignalSpy finished(second, &BottomSheet::finished);
        // Escape typed in a field of the sheet reaches the sheet.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), BottomSheet::kDismissed);
    }

    void sheetAwaitEndsWhenTheWindowCloses()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        auto *sheet = new BottomSheet(window.get());
        sheet->open();
        // The task outlives both the sheet and its window, and it has to end as if the sheet had
        // been dismissed instead of waiting for a signal that can no longer come.
        auto closed = sheet->closed();
        window.reset();
        QCOMPARE(test::runTask(std::move(closed)), BottomSheet::kDismissed);
    }

    void labeledFieldShowsErrorsAndTogglesPassword()
    {
        LabeledTextField field("Password");
        field.show();
        auto *error = field.findChild<QLabel *>("vormeldFieldError");
        // isHidden() reports the label's own state, whereas isVisible() would also depend on
        // whether its parents are on the screen.
        QVERIFY(error->isHidden());

        field.setError("<i>Password cannot be empty</i>");
        QVERIFY(!error->isHidden());
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(field.error(), QStringLiteral("<i>Password cannot be empty</i>"));
        // The property on the line edit is kept in step with the message: true while there is an
        // error, and false again once an empty one is set.
        QCOMPARE(field.lineEdit()->property("hasError").toBool(), true);
        field.setError({});
        QVERIFY(error->isHidden());
        QCOMPARE(field.lineEdit()->property("hasError").toBool(), false);

        // The toggle exists just while the field is a password field, so callers must expect null
        // here. It is created by setPasswordField(true) and gone after setPasswordField(false).
        QVERIFY(!field.visibilityToggle());
        field.setPasswordField(true);
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!field.isPasswordVisible());
        field.visibilityToggle()->trigger();
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        field.visibilityToggle()->trigger();
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        // The text is hidden at this point, so leaving password mode has to bring back the normal
        // echo by itself.
        field.setPasswordField(false);
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        QVERIFY(!field.visibilityToggle());
    }

    void errorBoxAndErrorTextShowPlainText()
    {
        ErrorBox box;
        QVERIFY(box.isHidden());
        // Text makes the box show itself and an empty text hides it, so callers need no separate
        // show() or hide().
        box.setText("<b>duplicate key</b>");
        QVERIFY(!box.isHidden());
        QCOMPARE(box.findChild<QLabel *>("text")->textFormat(), Qt::PlainText);
        box.setText({});
        QVERIFY(box.isHidden());

        ErrorText failed("Exception: <b>offline</b>");
        // ErrorText puts "Error: " in front of what it is given and leaves the markup as typed
        // characters.
        QCOMPARE(failed.text(), QStringLiteral("Error: Exception: <b>offline</b>"));
        QCOMPARE(failed.findChild<QLabel *>()->textFormat(), Qt::PlainText);

        CenteredLoader waiting;
        QCOMPARE(waiting.loader()->loaderSize(), 80.0);
    }

    // Every kind of focusable painted control: Tab reaches it in reading
    // order, only the focused one shows the ring in the preset's primary, and
    // Return, Enter and Space each activate it once.
    void keyboardReachesMarksAndActivates_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("kind");
        // Three presets by three kinds of control give nine rows. The ring is checked on light,
        // dark and picture themes because its colour comes from the preset.
        for (const char *preset : {"plain_light", "plain_dark", "green_ice"})
            for (const char *kind : {"tappable card", "card covered by its labels", "painted button"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(preset), QLatin1String(kind))))
                    << QString::fromLatin1(preset) << QString::fromLatin1(kind);
    }
    void keyboardReachesMarksAndActivates()
    {
        QFETCH(QString, preset);
        QFETCH(QString, kind);
        applyTheme(*qApp, AppThemeConfig::fromId(preset), 1.0);
        QWidget window;
        window.resize(400, 300);
        // Qt's default Tab order is the order in which the children are created. Building before,
        // control and after in this order, from top to bottom, makes it the reading order as well.
        auto *before = new QLineEdit(&window);
        before->setGeometry(10, 10, 200, 30);
        int taps = 0;
        QWidget *control = nullptr;
        if (kind == QLatin1String("painted button")) {
            auto *tile = new PaintedTile(&window);
            makeKeyboardButton(tile, 12);
            QObject::connect(tile, &QAbstractButton::clicked, &window, [&] { ++taps; });
            control = tile;
        } else {
            auto *card = new QFrame(&window);
            card->setStyleSheet(QStringLiteral("background: white;"));
            makeTappable(card, [&] { ++taps; }, TapKeys::EnterAndSpace, 16);
            if (kind == QLatin1String("card covered by its labels")) {
                // The label is opaque and as large as the card, 160 x 80. Children are painted
                // over their parent, so a ring drawn in the card's own paint event would be hidden
                // beneath it.
                auto *cover = new QLabel(QStringLiteral("edge to edge"), card);
                cover->setAutoFillBackground(true);
                cover->setGeometry(0, 0, 160, 80);
            }
            control = card;
        }
        control->setGeometry(10, 60, 160, 80);
        auto *after = new QLineEdit(&window);
        after->setGeometry(10, 160, 200, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();

        const QList<QWidget *> chain = test::tabChain(&window);
        QCOMPARE(chain, (QList<QWidget *>{before, control, after}));

        // Walking the chain may leave the focus elsewhere, so it is set back here. The control is
        // then seen without a ring before Tab brings the focus to it.
        before->setFocus();
        QTRY_VERIFY(!control->hasFocus());
        QVERIFY(!test::paintsFocusRing(control));
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(control->hasFocus());
        QVERIFY(test::paintsFocusRing(control));

        // Each keyClick() is a press and a release. Acting on both would give 6 taps, and missing
        // one of the keys would give fewer than 3.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(control, key);
        QCOMPARE(taps, 3);

        QTest::keyClick(control, Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        QVERIFY(!test::paintsFocusRing(control));
    }

    // One line or a few, an ellipsis where the room ends, the whole text kept
    // in text() and offered as the tooltip only while something is cut.
    void elidedLabelCutsWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        const QString longText = QStringLiteral("A very long appointment title that no card is wide enough for");
        QTest::newRow("fits") << QStringLiteral("Choir") << 1 << 300 << false;
        QTest::newRow("one line, too long") << longText << 1 << 120 << true;
        // With one line allowed, the break must neither start a second line nor count as cut text:
        // "first second" fits into 400.
        QTest::newRow("line breaks read as blanks") << QStringLiteral("first\nsecond") << 1 << 400 << false;
        QTest::newRow("two lines hold it") << longText << 2 << 400 << false;
        QTest::newRow("two lines, too long") << longText << 2 << 120 << true;
    }
    void elidedLabelCutsWithAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, width);
        QFETCH(bool, cut);
        QWidget window;
        auto *label = new ElidedLabel(text, &window);
        label->setMaximumLines(lines);
        // The number of lines is set first, so that the height is asked for with this row's limit
        // in force. 40 is used when the label names no positive height.
        label->setGeometry(0, 0, width, label->heightForWidth(width) > 0 ? label->heightForWidth(width) : 40);
        window.resize(width + 20, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->text(), text);
        QCOMPARE(label->isElided(), cut);
        // The lines shown are joined by line breaks. split() returns at least one entry, so last()
        // below is valid even for an empty text.
        const QStringList shown = label->shownText().split(QLatin1Char('\n'));
        QVERIFY(shown.size() <= lines);
        for (const QString &line : shown)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        // Rejoining the lines with blanks must give back the whole text, so "first\nsecond" is
        // compared as "first second". simplified() evens out blanks dropped or doubled where a
        // line wraps.
        if (!cut)
            QCOMPARE(shown.join(QLatin1Char(' ')).simplified(), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());

        // Sending the event directly asks for the tooltip without hovering and its delay. The text
        // is compared as well, so that a tooltip still showing for something else does not count
        // as this label's.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(label, &help);
        QCOMPARE(QToolTip::isVisible() && QToolTip::text() == text, cut);
        QToolTip::hideText();
    }

    // A label given the width it asks for shows its whole text, whatever the
    // weight and size of its font: the width asked for is never the advance
    // rounded down, which the ellipsis test would find a fraction too narrow.
    void elidedLabelAtItsOwnWidthIsWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        // Four texts in five sizes and four weights give 80 rows. The last text has letter pairs
        // that fonts often join or kern, where the width is not simply the sum of the single
        // letters.
        const QStringList texts{QStringLiteral("Opening hours"), QStringLiteral("Re: Opening hours"),
                                QStringLiteral("Invoice INV-0042 is overdue"), QStringLiteral("fi ffl Wave AV")};
        for (const QString &text : texts) {
            for (const int size : {13, 14, 15, 17, 19}) {
                for (const int weight : {int(QFont::Normal), int(QFont::Medium), int(QFont::DemiBold), int(QFont::Bold)})
                    QTest::addRow("%s, %d px, weight %d", qPrintable(text), size, weight) << text << size << weight;
            }
        }
    }
    void elidedLabelAtItsOwnWidthIsWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QWidget window;
        auto *label = new ElidedLabel(text, &window);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        label->setFont(font);
        // The font is set before the size is asked for, since the hint follows from it. If a text
        // were 84.4 wide, a hint of 84 would cut it and 85 would show it whole.
        label->setGeometry(QRect(QPoint(0, 0), label->sizeHint()));
        QVERIFY2(!label->isElided(), qPrintable(label->shownText()));
        QCOMPARE(label->shownText(), text);
    }

    void tappableOpensOnALeftReleaseInsideAndOnKeysWhenAsked()
    {
        QFrame outer;
        outer.resize(200, 120);
        auto *card = new QFrame(&outer);
        card->setGeometry(10, 10, 120, 80);
        auto *text = new QLabel(QStringLiteral("inside"), card);
        text->setGeometry(10, 10, 60, 20);
        int outerTaps = 0, cardTaps = 0;
        // The card sits inside another tappable frame, so each click has two possible takers.
        // Separate counters show which one acted, and the outer frame asks for no keys.
        makeTappable(&outer, [&] { ++outerTaps; }, TapKeys::None);
        makeTappable(card, [&] { ++cardTaps; }, TapKeys::EnterAndSpace);
        outer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outer));
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(card->focusPolicy(), Qt::StrongFocus);

        // A click on a label inside counts for the card, and only for it.
        QTest::mouseClick(text, Qt::LeftButton);
        // The point (100, 60) lies in the card but beyond the label, which ends at x = 69 and y =
        // 29. Together with the click on the label this makes two taps for the card and none for
        // the frame around it.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
        QCOMPARE(cardTaps, 2);
        QCOMPARE(outerTaps, 0);
        // Another button, or a release off the card (a drag away), opens nothing.
        QTest::mouseClick(card, Qt::RightButton);
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
        // The card is 80 high, so y = 200 is far outside it, although the press began inside. A
        // press alone therefore must not count as a tap.
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(20, 200));
        QCOMPARE(cardTaps, 2);
        // The card spans x 10 to 129 and y 10 to 89 of the outer frame, so (180, 100) hits the
        // frame itself.
        QTest::mouseClick(&outer, Qt::LeftButton, {}, QPoint(180, 100));
        QCOMPARE(outerTaps, 1);

        for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(card, key);
        // The outer frame was given TapKeys::None, so Return leaves its count at 1. The card goes
        // from 2 to 5 with one tap for each of its three keys.
        QTest::keyClick(&outer, Qt::Key_Return);
        QCOMPARE(cardTaps, 5);
        QCOMPARE(outerTaps, 1);

        // Disabling the card is enough to stop both ways of opening it; the handler set by
        // makeTappable() need not be removed.
        card->setEnabled(false);
        QTest::mouseClick(card, Qt::LeftButton);
        QTest::keyClick(card, Qt::Key_Space);
        QCOMPARE(cardTaps, 5);
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so its moc output is
// included below, after the class is complete.
VORMELD_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"

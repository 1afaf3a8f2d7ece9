// The root view: the theme and text scale of the settings record applied to the
// whole application at once, the page seam, mouse-drag scrolling, and the
// application object's guard against exceptions escaping an event handler.

#include "app/vormeld_app.h"
#include "app/vormeld_application.h"
#include "data/core_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/secret_store.h"
#include "services/settings/settings_providers.h"
#include "support/recording_server.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/theme/theme.h"
#include "ui/widgets/message_bar.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// A signed-out client of a server that answers every request with no rows, and a
// container whose settings live in memory.
struct Root
{
    // The order of the members matters: the container is given plain pointers to the client, the
    // clock and the preferences, so it comes last and is destroyed first.
    RecordingServer server;
    InMemorySecretStore secrets;
    InMemoryPreferenceStore preferences;
    ManualClock clock;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<ProviderContainer> container;

    // `store` replaces the in-memory preferences when given. It is not owned and must outlive this
    // object, so a test declares it before its Root.
    explicit Root(PreferenceStore *store = nullptr)
    {
        server.setHandler([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        // QVERIFY would merely return from this constructor and let the test go on with a
        // half-built Root; qFatal ends the program.
        if (!server.start())
            qFatal("the recording server did not start");
        client = std::make_unique<BackendClient>(BackendConfig{server.url(), QStringLiteral("anon")}, clock, secrets);
        runTask(client->initialize());
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            override(backendClientProvider, client.get()),
            override(clockProvider, static_cast<Clock *>(&clock)),
            override(preferenceStoreProvider, store ? store : static_cast<PreferenceStore *>(&preferences)),
        });
    }

    SettingsNotifier &settings() { return container->notifier(settingsProvider); }
};

// A store whose disk refuses writes once `refuse` is set.
class RefusingStore final : public PreferenceStore
{
public:
    bool refuse = false;
    std::optional<Value> value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const Value &value) override
    {
        // Thrown before m_values is touched, so a refused write leaves the value stored earlier in
        // place. remove() does not look at `refuse`.
        if (refuse)
            throw PreferenceWriteError(QStringLiteral("No space left on device"));
        m_values.setValue(key, value);
    }
    void remove(const QString &key) override { m_values.remove(key); }

private:
    InMemoryPreferenceStore m_values;
};

// Presses the left button at `from`, moves to `to` in steps and releases there.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // Five even steps, the last one at `to`: from y = 200 to y = 50 the pointer passes 170, 140,
    // 110, 80 and 50. The receiver thus sees a movement and not a single jump.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(widget, from + (to - from) * step / 5);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// Throws out of event() for QEvent::User only; other events take QObject's normal path.
class Throwing : public QObject
{
protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw AppException(QStringLiteral("boom"));
        return QObject::event(event);
    }
};

} // namespace

// The theme controller and the application's palette and font are shared by the whole program and
// outlast a single test, so a test that depends on a starting look has to establish or check it
// first.
class TestRootView : public QObject
{
    Q_OBJECT

private slots:
    void windowAndLocale()
    {
        Root root;
        VormeldApp app(*root.container);
        QCOMPARE(app.windowTitle(), QStringLiteral("Vormeld AI"));
        QCOMPARE(app.size(), QSize(1200, 800));
        // QLocale() gives the program's default locale, which Qt takes from the system unless it
        // is set; en_US is expected whatever the machine uses.
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(app.content()->objectName(), QStringLiteral("emptyPage"));
    }

    void storedThemeAtStart()
    {
        Root root;
        // Stored before the window is built, because the theme is checked right after
        // construction, without a turn of the event loop.
        root.preferences.setString(QStringLiteral("anonymous_settings_theme_name"), QStringLiteral("pink_ice_dark"));
        VormeldApp app(*root.container);
        QCOMPARE(ThemeController::instance()->preset().id, QStringLiteral("pink_ice_dark"));
        QCOMPARE(qApp->property("vormeldDark").toBool(), true);
    }

    void themeChangeAppliesAtOnce_data()
    {
        QTest::addColumn<QString>("themeName");
        QTest::addColumn<quint32>("accentDark");
        QTest::addColumn<quint32>("accentLight");
        QTest::addColumn<QColor>("primary");

        // An accent of 0 means none is chosen, so the preset's own primary colour is expected.
        QTest::newRow("dark preset") << "plain_dark" << 0u << 0u << QColor::fromRgba(0xFF42A5F5);
        // The two accents differ in this row and the next, so the result shows which one was
        // taken: the dark preset must give FF5722 and the light one 00897B.
        QTest::newRow("dark accent") << "plain_dark" << 0xFFFF5722u << 0xFF00FF00u << QColor::fromRgba(0xFFFF5722);
        QTest::newRow("light accent") << "plain_light" << 0xFFFF5722u << 0xFF00897Bu << QColor::fromRgba(0xFF00897B);
        QTest::newRow("image preset takes no accent")
            << "blue_ice_dark" << 0xFFFF5722u << 0xFF00897Bu << QColor::fromRgba(0xFF42A5F5);
        QTest::newRow("unknown id") << "no_such_theme" << 0u << 0u << QColor::fromRgba(0xFF1565C0);
    }

    void themeChangeAppliesAtOnce()
    {
        QFETCH(QString, themeName);
        QFETCH(quint32, accentDark);
        QFETCH(quint32, accentLight);
        QFETCH(QColor, primary);

        Root root;
        VormeldApp app(*root.container);
        // The controller may still hold the look of an earlier test. This shows that a window with
        // empty preferences applies the default, and that the change below starts from a different
        // preset.
        QCOMPARE(ThemeController::instance()->preset().id, QStringLiteral("green_ice"));

        // update() takes a whole record, so the three fields are changed on a copy and published
        // together.
        AppSettings next = root.settings().state();
        next.themeName = themeName;
        next.accentColorDark = accentDark;
        next.accentColorLight = accentLight;
        // The notifier publishes before it saves: the palette has changed by the
        // time the call returns to the event loop, without a turn of it.
        auto saving = root.settings().update(next);
        // The expected window and highlight colours are derived through the same preset code as
        // the application's; the primary colour is compared with the literal from the table
        // instead.
        const AppThemeConfig preset = AppThemeConfig::fromIdWithAccent(themeName, accentDark, accentLight);
        QCOMPARE(ThemeController::instance()->preset().primaryColor, primary);
        QCOMPARE(qApp->palette().color(QPalette::Window), themeData(preset).palette.color(QPalette::Window));
        QCOMPARE(qApp->palette().color(QPalette::Highlight), themeData(preset).palette.color(QPalette::Highlight));
        // The save is finished only after the comparisons, which therefore see what the call to
        // update() did by itself, and before `root` and its preferences are destroyed.
        runTask(std::move(saving));
    }

    void textScale_data()
    {
        QTest::addColumn<QString>("textSize");
        QTest::addColumn<double>("scale");

        QTest::newRow("small") << "small" << 0.85;
        QTest::newRow("medium") << "medium" << 1.12;
        QTest::newRow("large") << "large" << 1.35;
        // An unrecognised or empty size must give the same scale as "medium".
        QTest::newRow("unknown") << "huge" << 1.12;
        QTest::newRow("empty") << "" << 1.12;
    }

    void textScale()
    {
        QFETCH(QString, textSize);
        QFETCH(double, scale);

        Root root;
        // The system's own font size plays no part.
        QFont systemFont = QApplication::font();
        // A size far from the usual makes a mistake visible: scaling the current font would give
        // 20 × 0.85 = 17 points for "small" instead of kBaseFontPointSize × 0.85.
        systemFont.setPointSizeF(20);
        QApplication::setFont(systemFont);

        VormeldApp app(*root.container);
        runTask(root.settings().setTextSize(textSize));
        QCOMPARE(ThemeController::instance()->textScale(), scale);
        QCOMPARE(QApplication::font().pointSizeF(), kBaseFontPointSize * scale);
    }

    void otherSettingsLeaveTheLookAlone()
    {
        Root root;
        VormeldApp app(*root.container);
        // Created after the window, so that the theme applied during construction is not counted.
        QSignalSpy restyled(ThemeController::instance(), &ThemeController::themeChanged);
        runTask(root.settings().setBusinessName(QStringLiteral("Acme")));
        runTask(root.settings().setVoiceRate(1.5));
        QCOMPARE(restyled.size(), 0);
        runTask(root.settings().setTextSize(QStringLiteral("large")));
        // Exactly one signal: it proves that the spy is connected, which gives the 0 above its
        // meaning, and that one change does not restyle twice.
        QCOMPARE(restyled.size(), 1);
    }

    // A change the store refuses stays on screen and says so in the message
    // bar; the caller hears of it too.
    void aRefusedSaveShowsInTheMessageBar()
    {
        RefusingStore store;
        Root root(&store);
        VormeldApp app(*root.container);
        // isVisible() is true only when the parents are shown as well, so the checks on the bar
        // need a shown window.
        app.show();
        runTask(root.settings().setBusinessName(QStringLiteral("Acme")));
        // A successful save may leave no bar at all or a hidden one; both are accepted.
        QVERIFY(!MessageBar::current(&app) || !MessageBar::current(&app)->isVisible());

        store.refuse = true;
        bool failed = false;
        try {
            runTask(root.settings().setBusinessName(QStringLiteral("Acme Roofing")));
        } catch (const PreferenceWriteError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(root.container->read(settingsProvider).businessName, QStringLiteral("Acme Roofing"));
        MessageBar *bar = MessageBar::current(&app);
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->text(), QStringLiteral("Settings could not be saved: No space left on device"));
        QCOMPARE(bar->kind(), MessageKind::Error);
    }

    void contentSeam()
    {
        Root root;
        VormeldApp app(*root.container);
        // QPointer turns null when its widget is deleted, which is how the test sees the first
        // page go. No event loop runs before that check, so the window must delete the old page at
        // once and not through deleteLater().
        QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
        app.setContent(first);
        QCOMPARE(app.content(), first.data());
        QVERIFY(app.isAncestorOf(first));

        app.setContent(new QLabel(QStringLiteral("second")));
        QVERIFY(!first); // the window owns its page
        // Passing null brings the placeholder page back; content() does not become null.
        app.setContent(nullptr);
        QCOMPARE(app.content()->objectName(), QStringLiteral("emptyPage"));
    }

    void listsScrollByMouseDrag()
    {
        Root root;
        VormeldApp app(*root.container);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *area = new QScrollArea;
        auto *tall = new QLabel(QStringLiteral("tall"));
        tall->setFixedSize(400, 4000);
        auto *button = new QPushButton(QStringLiteral("Open"), tall);
        button->move(10, 10);
        area->setWidget(tall);
        auto *list = new QListWidget;
        for (int i = 0; i < 200; ++i)
            list->addItem(QStringLiteral("Item %1").arg(i));
        auto *editor = new QPlainTextEdit(QStringLiteral("Some text to select with the mouse"));
        layout->addWidget(area);
        layout->addWidget(list);
        layout->addWidget(editor);
        app.setContent(page);
        app.show();
        // The scroll ranges and item positions used below depend on the layout, which is settled
        // once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&app));

        // A drag that starts on content which ignores the mouse (the events go
        // to the widget under the pointer) moves the area with the pointer.
        QWidget *viewport = area->viewport();
        // Dragging up by 200 − 50 = 150 pixels must scroll by exactly 150, so nothing may be lost
        // to the distance needed to recognise a drag. Dragging back down by 40 then leaves 150 −
        // 40 = 110.
        drag(viewport, QPoint(200, 200), QPoint(200, 50));
        QCOMPARE(area->verticalScrollBar()->value(), 150);
        drag(viewport, QPoint(200, 50), QPoint(200, 90));
        QCOMPARE(area->verticalScrollBar()->value(), 110);

        // A click is still a click, also on a button inside the area.
        area->verticalScrollBar()->setValue(0);
        // The button sits at the top of the label, hence the return to 0 before it is clicked.
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);

        // A list drags the same way; a drag opens nothing, a click does.
        QWidget *rows = list->viewport();
        QSignalSpy opened(list, &QListWidget::itemClicked);
        drag(rows, QPoint(50, 60), QPoint(50, 10));
        // Only the direction is checked, because a list's scroll bar may count items and not
        // pixels.
        QVERIFY(list->verticalScrollBar()->value() > 0);
        QCOMPARE(opened.size(), 0);
        // Looked up after the drag, since scrolling has changed which item lies at this point.
        QListWidgetItem *visible = list->itemAt(QPoint(50, 30));
        QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<QListWidgetItem *>(), visible);

        // In a text field the mouse selects text.
        QWidget *text = editor->viewport();
        // Runs along the first line of text. If drag scrolling took over here too, the editor
        // would end up without a selection.
        drag(text, QPoint(5, 8), QPoint(120, 8));
        QVERIFY(editor->textCursor().hasSelection());
    }

    void eventHandlerExceptionIsLogged()
    {
        Throwing target;
        // The pattern spans two lines of one message: the error's text, then what was being
        // delivered. It has to be registered before the event is sent.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Uncaught error: Exception: boom\nWhile delivering")));
        QEvent event(QEvent::User);
        // The exception must not reach this call; the event is reported as not handled instead.
        QCOMPARE(QCoreApplication::sendEvent(&target, &event), false);
        // The application goes on.
        QEvent again(QEvent::User);
        // The second exception must be logged like the first, so the guard has to work more than
        // once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Uncaught error: Exception: boom")));
        QCoreApplication::sendEvent(&target, &again);
    }
};

// sendEvent() goes through the application object's notify(), so the exception test needs
// VormeldApplication here; a plain QApplication would let the exception through to the test.
VORMELD_TEST_APP_MAIN(TestRootView, VormeldApplication)

#include "tst_root_view.moc"

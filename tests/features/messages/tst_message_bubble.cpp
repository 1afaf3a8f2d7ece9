// Message bubbles offscreen: their widths against the window's, the speak
// control and read-back when first shown, and the "Send as Email" strip.
#include "features/messages/message_bubble.h"
#include "messages_harness.h"
#include "services/settings/settings_providers.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;

// Registers the enum with Qt's metatype system, because widths_data() passes it through a test
// data column and widths() reads it back with QFETCH.
Q_DECLARE_METATYPE(vormeld::MessageBubble::Kind)

namespace {

// Has to be too long for one line even at the full 1000 pixels of the wider window; otherwise
// widths() would see neither the width limit reached nor the extra lines.
const QString kLong = QStringLiteral(
    "Thanks for getting in touch. The van is booked in for Tuesday morning, the parts have arrived, and we expect "
    "to finish the repair by the end of the afternoon so that you can pick it up before we close at six.");

// A visible window that takes bubbles one below another. It owns its layout and the bubbles, so a
// test's local instance destroys them when the test function returns, before cleanup() drops the
// container they were given.
struct BubbleWindow
{
    explicit BubbleWindow(int width = 1000)
    {
        layout = new QVBoxLayout(&window);
        // Without margins a bubble spans the whole window, so a share of the window's width can be
        // compared with the frame directly.
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(width, 600);
        window.show();
    }

    // Turns the kind into the constructor's two flags: User gives true and false, Ai gives false
    // and true, Other gives false for both. An empty sendAsEmail makes a bubble without the strip.
    MessageBubble *add(MessageBubble::Kind kind, const QString &text, ProviderContainer &container,
                       std::function<void()> sendAsEmail = {}, bool speakWhenFirstShown = false)
    {
        auto *bubble = new MessageBubble(text, kind == MessageBubble::Kind::User, kind == MessageBubble::Kind::Ai,
                                         std::move(sendAsEmail), speakWhenFirstShown, container, &window);
        layout->addWidget(bubble);
        // Qt shows a child added to an already visible window through queued events, so these have
        // to run before a caller measures or clicks the bubble.
        settle();
        return bubble;
    }

    QWidget window;
    QVBoxLayout *layout;
};

// Finds the visible card inside the bubble widget, whichever of the three names it has; null if
// there is none.
QWidget *frameOf(MessageBubble *bubble)
{
    for (const char *name : {"userBubble", "aiBubble", "otherBubble"})
        if (auto *frame = bubble->findChild<QWidget *>(QString::fromLatin1(name)))
            return frame;
    return nullptr;
}

} // namespace

class TestMessageBubble : public QObject
{
    Q_OBJECT
private:
    // The backend is shared by all tests, while the harness is made anew for each, so one test's
    // utterances are not counted in the next.
    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<MessagesHarness> m_app;

    // Waits for the settings change to finish, so a click or a new bubble right after it meets the
    // new value.
    void setVoice(bool on) { runTask(m_app->container.notifier(settingsProvider).setVoiceReadbackEnabled(on)); }

private Q_SLOTS:
    void initTestCase() { m_backend = std::make_unique<BackendFixture>(); }
    void init() { m_app = std::make_unique<MessagesHarness>(*m_backend, *m_backend->user().client); }
    void cleanup()
    {
        settle();
        m_app.reset();
    }
    void cleanupTestCase() { m_backend.reset(); }

    // A short text makes a narrow bubble; a long one wraps at the sender's
    // share of the window's width. The window, not the bubble, sets the limit.
    void widths_data()
    {
        QTest::addColumn<MessageBubble::Kind>("kind");
        QTest::addColumn<qreal>("share");
        QTest::addColumn<int>("alignment"); // -1 left, 0 centre, 1 right

        QTest::newRow("user") << MessageBubble::Kind::User << 0.78 << 1;
        QTest::newRow("AI") << MessageBubble::Kind::Ai << 0.82 << -1;
        QTest::newRow("customer") << MessageBubble::Kind::Other << 1.0 << 0;
    }

    void widths()
    {
        QFETCH(MessageBubble::Kind, kind);
        QFETCH(qreal, share);
        QFETCH(int, alignment);
        // Two window widths show that the limit follows the window: for the user's 0.78 it is 780
        // pixels at 1000 and 468 at 600.
        for (const int windowWidth : {1000, 600}) {
            BubbleWindow w(windowWidth);
            MessageBubble *brief = w.add(kind, QStringLiteral("Ok"), m_app->container);
            MessageBubble *wordy = w.add(kind, kLong, m_app->container);
            QWidget *small = frameOf(brief);
            QWidget *large = frameOf(wordy);
            QCOMPARE(brief->kind(), kind);
            // The AI card is at least as wide as its header and its controls.
            QVERIFY2(small->width() < (kind == MessageBubble::Kind::Ai ? 220 : 90), qPrintable(QString::number(small->width())));
            // Lines break between words, so the frame may stay somewhat under its limit: with a
            // limit of 780, widths from 661 to 780 pass.
            const int widest = int(windowWidth * share);
            QVERIFY2(large->width() <= widest && large->width() > widest - 120,
                     qPrintable(QStringLiteral("%1 of at most %2").arg(large->width()).arg(widest)));
            const auto textHeight = [](QWidget *frame) { return frame->findChild<QWidget *>(QStringLiteral("bubbleText"))->height(); };
            QVERIFY(textHeight(large) > 1.5 * textHeight(small)); // wrapped onto more lines
            const int leftGap = small->x();
            // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a frame at
            // x 920, 80 wide, in a bubble of 1000 has right() 999 and a gap of 0.
            const int rightGap = brief->width() - small->geometry().right() - 1;
            // A centred frame may be one pixel off, since an odd remainder cannot be halved: 85
            // spare pixels split into 42 and 43.
            if (alignment < 0)
                QCOMPARE(leftGap, 0);
            else if (alignment > 0)
                QCOMPARE(rightGap, 0);
            else
                QVERIFY(qAbs(leftGap - rightGap) <= 1);
        }
    }

    // The speak control always asks the voice service, which says nothing
    // while read-back is off.
    void speakOnDemand()
    {
        BubbleWindow w;
        MessageBubble *bubble = w.add(MessageBubble::Kind::Ai, QStringLiteral("## Your quote"), m_app->container);
        auto *speak = bubble->findChild<QToolButton *>(QStringLiteral("speakButton"));
        setVoice(false);
        QTest::mouseClick(speak, Qt::LeftButton);
        QVERIFY(m_app->synthesizer.utterances().isEmpty());

        // The count of exactly one after this click also shows that the earlier, silent click was
        // not kept for later. The heading marks are not spoken.
        setVoice(true);
        QTest::mouseClick(speak, Qt::LeftButton);
        QCOMPARE(m_app->synthesizer.utterances().size(), 1);
        QCOMPARE(m_app->synthesizer.utterances().first().text, QStringLiteral("Your quote"));
        QCOMPARE(bubble->findChild<QToolButton *>(QStringLiteral("reportButton"))->toolTip(),
                 QStringLiteral("Report this response"));
    }

    // Read aloud after the first frame, with read-back on, by a bubble still
    // there then.
    void speakWhenFirstShown()
    {
        setVoice(true);
        BubbleWindow w;
        w.add(MessageBubble::Kind::Ai, QStringLiteral("First"), m_app->container, {}, true);
        w.add(MessageBubble::Kind::User, QStringLiteral("Not mine to read"), m_app->container, {}, true);
        // Built directly because add() would run the event loop and let it speak; deleted at once,
        // it is gone before its deferred reading could start.
        auto *gone = new MessageBubble(QStringLiteral("Gone"), false, true, {}, true, m_app->container, &w.window);
        delete gone;
        settle();
        // All three bubbles asked to be read, but only the AI one still alive is heard; the user's
        // own text stays silent.
        QCOMPARE(m_app->synthesizer.utterances().size(), 1);
        QCOMPARE(m_app->synthesizer.utterances().first().text, QStringLiteral("First"));

        setVoice(false);
        w.add(MessageBubble::Kind::Ai, QStringLiteral("Quiet"), m_app->container, {}, true);
        QCOMPARE(m_app->synthesizer.utterances().size(), 1);
    }

    void sendAsEmailStrip()
    {
        BubbleWindow w;
        int taps = 0;
        MessageBubble *with = w.add(MessageBubble::Kind::Ai, QStringLiteral("Text"), m_app->container, [&taps] { ++taps; });
        auto *strip = with->findChild<QPushButton *>(QStringLiteral("sendAsEmail"));
        QVERIFY(strip && strip->isVisible());
        // The strip stands whole inside the card, below the text.
        QWidget *frame = frameOf(with);
        QCOMPARE(strip->height(), 34);
        // bottom() is the last row inside the strip, so the comparison is strict: in a frame 100
        // high with a bottom margin of 10, it may be 89 at most.
        QVERIFY(strip->geometry().bottom() < frame->height() - frame->contentsMargins().bottom());
        // Clicks 5 pixels from the right edge, so the strip has to respond near its end and not
        // just around its label.
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 5, strip->height() / 2));
        QCOMPARE(taps, 1);

        MessageBubble *without = w.add(MessageBubble::Kind::Ai, QStringLiteral("Text"), m_app->container);
        QVERIFY(!without->findChild<QPushButton *>(QStringLiteral("sendAsEmail")));
    }
};

VORMELD_TEST_MAIN(TestMessageBubble)
#include "tst_message_bubble.moc"

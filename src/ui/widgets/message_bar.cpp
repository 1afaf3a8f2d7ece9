/*
 * Shows short messages in a bar laid over the bottom of a window, reusing one bar for each window.
 * MessageBar::show() finds the host window from the anchor, looks for a bar among its direct
 * children, creates one if there is none and hands the message to present(). That replaces text,
 * action, colours and timer of the message before. Hiding keeps the widget for the next message,
 * so a hidden bar means that there is no current message. An event filter on the window keeps the
 * bar in position and on top.
 */
#include "ui/widgets/message_bar.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace vormeld {
namespace {

// Shared by the constructor, the lookup in barOf() and the style sheet selector in present(); if
// they differed, show() would not find the existing bar and would add another.
const QString kObjectName = QStringLiteral("vormeldMessageBar");
constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;

QWidget *hostWindow(const QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    QWidget *window = anchor->window();
    // Climbs through nested dialogs to the first window that is not a dialog. A dialog without a
    // parent is its own host.
    while (qobject_cast<QDialog *>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

MessageBar *barOf(const QWidget *window)
{
    return window ? window->findChild<MessageBar *>(kObjectName, Qt::FindDirectChildrenOnly) : nullptr;
}

const char *kindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Info: return "info";
    case MessageKind::Error: return "error";
    case MessageKind::Success: return "success";
    }
    return "info";
}

} // namespace

void showSettingsNotSaved(QWidget *anchor, const QString &reason)
{
    MessageBar::show(anchor, QStringLiteral("Settings could not be saved: ") + reason,
                     MessageBarOptions::errorUntilClosed());
}

MessageBarOptions MessageBarOptions::errorUntilClosed()
{
    MessageBarOptions options;
    options.kind = MessageKind::Error;
    options.duration = kUntilClosed;
    // The callback is left empty because the click handler dismisses the bar whether or not there
    // is one.
    options.action = Action{QStringLiteral("✕  Close"), {}};
    return options;
}

MessageBar::MessageBar(QWidget *window)
    : QFrame(window), m_label(new QLabel(this)), m_action(new QPushButton(this))
{
    setObjectName(kObjectName);
    m_label->setObjectName(QStringLiteral("text"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label, 1);
    m_action->setObjectName(QStringLiteral("action"));
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Copied because the callback may show another message, and present() would then replace
        // m_onAction while it is running.
        const std::function<void()> onAction = m_onAction;
        // Hides the old message before the callback runs; the other way round, a message shown by
        // the callback would be hidden at once.
        dismiss();
        if (onAction)
            onAction();
    });
    window->installEventFilter(this);
}

MessageBar *MessageBar::show(QWidget *anchor, const QString &text, const MessageBarOptions &options,
                             Clock &clock)
{
    QWidget *window = hostWindow(anchor);
    if (!window)
        return nullptr;
    MessageBar *bar = barOf(window);
    if (!bar)
        bar = new MessageBar(window);
    bar->present(text, options, clock);
    return bar;
}

MessageBar *MessageBar::current(const QWidget *anchor)
{
    MessageBar *bar = barOf(hostWindow(anchor));
    // isHidden() looks at the bar's own state, so a bar stays current even while its window is not
    // on screen.
    return bar && !bar->isHidden() ? bar : nullptr;
}

QString MessageBar::text() const { return m_label->text(); }

void MessageBar::present(const QString &text, const MessageBarOptions &options, Clock &clock)
{
    m_kind = options.kind;
    m_label->setText(text);
    m_onAction = options.action ? options.action->onPressed : std::function<void()>();
    m_action->setText(options.action ? options.action->text : QString());
    m_action->setVisible(options.action.has_value());
    setProperty("kind", QString::fromLatin1(kindName(options.kind)));
    if (options.background.isValid()) {
        // Picks a text colour that contrasts: white has lightness 1.0 and gets the translucent
        // black, while a dark red of (128, 0, 0) has about 0.25 and gets white.
        const QColor fg = options.background.lightnessF() > 0.6 ? QColor::fromRgba(0xDD000000)
                                                                 : QColor(Qt::white);
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; } QLabel, QPushButton { color: %3; }")
                          .arg(kObjectName, options.background.name(QColor::HexArgb),
                               fg.name(QColor::HexArgb)));
    } else {
        // Drops the colours that an earlier message with its own background may have left.
        setStyleSheet(QString());
    }
    // The style has to be applied again for selectors on the "kind" property to see its new value.
    style()->unpolish(this);
    style()->polish(this);

    QFrame::show();
    raise();
    place();
    // kUntilClosed is the largest millisecond value and serves as a marker; it is not passed to
    // the clock. Resetting also drops the timer of the message before, which would otherwise hide
    // this one.
    if (options.duration == MessageBarOptions::kUntilClosed)
        m_hideTimer.reset();
    else
        m_hideTimer = clock.callAfter(options.duration, [this] { dismiss(); });
}

void MessageBar::dismiss()
{
    m_hideTimer.reset();
    hide();
}

void MessageBar::place()
{
    const QWidget *window = parentWidget();
    // A window 1000 wide gives a bar of 600 at x = 200; one 400 wide gives 368 at x = 16. Below 32
    // the width stops at 0 instead of going negative.
    const int width = std::max(0, std::min(kMaxWidth, window->width() - 2 * kMargin));
    // The label wraps, so the height depends on the width chosen above.
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden bar ignores these events; present() raises and places it when it is shown again.
    if (watched == parentWidget() && !isHidden()) {
        if (event->type() == QEvent::Resize)
            place();
        // A page put straight into the window stacks on top; stay above it, once
        // the reparenting has finished.
        else if (event->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vormeld

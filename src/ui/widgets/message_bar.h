#pragma once

#include "platform/async/clock.h"

#include <QColor>
#include <QFrame>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace vormeld {

enum class MessageKind { Info, Error, Success };

struct MessageBarOptions
{
    MessageKind kind = MessageKind::Info;
    // A colour of the screen's own (the dark red of a finished deletion, say);
    // invalid = the kind's colour: the theme's inverse surface, red or green.
    QColor background;
    std::chrono::milliseconds duration = std::chrono::seconds(4);
    // A button at the bar's end; pressing it runs `onPressed` (when set) and
    // hides the bar.
    struct Action
    {
        QString text;
        std::function<void()> onPressed;
    };
    std::optional<Action> action;

    // A duration that never ends: the bar stays until it is closed or replaced.
    static constexpr std::chrono::milliseconds kUntilClosed = std::chrono::milliseconds::max();
    // The red bar that stays until its "✕  Close" action hides it.
    static MessageBarOptions errorUntilClosed();
};

// The red bar, until closed, for a change the local settings file refused;
// `reason` is the store's text (which file, and why).
void showSettingsNotSaved(QWidget *anchor, const QString &reason);

// The transient message at the bottom of the application window. There is one
// per window and it belongs to the window, not to the page that asked for it, so
// it stays while the router changes pages. A new message replaces the one shown.
// The text is always plain text.
class MessageBar : public QFrame
{
    Q_OBJECT
public:
    // Shows `text` at the bottom of `anchor`'s application window (a dialog
    // counts as the window it belongs to) for options.duration, measured on
    // `clock`.
    static MessageBar *show(QWidget *anchor, const QString &text, const MessageBarOptions &options = {},
                            Clock &clock = Clock::system());
    // The message bar shown in `anchor`'s window, or null.
    static MessageBar *current(const QWidget *anchor);

    QString text() const;
    MessageKind kind() const { return m_kind; }
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageBar(QWidget *window);
    void present(const QString &text, const MessageBarOptions &options, Clock &clock);
    void place();

    QLabel *m_label;
    QPushButton *m_action;
    std::function<void()> m_onAction;
    MessageKind m_kind = MessageKind::Info;
    std::unique_ptr<ClockTimer> m_hideTimer;
};

} // namespace vormeld

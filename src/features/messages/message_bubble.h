#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vormeld {

class BubbleText;
class ProviderContainer;

// One message of the conversation page, drawn by its sender:
// - the user's own messages on the right, in the theme's primary colour, at
//   most 78 % of the window's width;
// - AI messages on the left in a light card (light in dark themes too), at most
//   82 %, with a speak control, a report control that opens the contact-support
//   page with the message quoted, and a "Send as Email" strip;
// - customer messages and any other sender centred in a neutral grey bubble.
// Widths follow the window; short texts make narrow bubbles.
class MessageBubble : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { User, Ai, Other };

    // `sendAsEmail` runs on a tap on the AI bubble's "Send as Email" strip; an AI
    // bubble without it has no strip. `speakWhenFirstShown` reads an AI message
    // aloud once, after the bubble's first frame, if voice read-back is on.
    MessageBubble(const QString &text, bool fromUser, bool fromAi, std::function<void()> sendAsEmail,
                  bool speakWhenFirstShown, ProviderContainer &container, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

    // An AI bubble reads its text aloud after the next frame, if it is still
    // shown then and voice read-back is on. Other bubbles do nothing.
    void readAloudWhenShown();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Frame;
    void buildUser();
    void buildAi();
    void buildOther();
    void applyColors();
    void setAvailableWidth(int available);
    void setSpeaking(bool speaking);
    void _speak();
    void _stop();
    void report();

    ProviderContainer &m_container;
    const QString m_text;
    const Kind m_kind;
    std::function<void()> m_sendAsEmail;
    Frame *m_frame = nullptr;
    BubbleText *m_body = nullptr;
    // AI bubbles only.
    QLabel *m_sparkle = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_speakButton = nullptr;
    QToolButton *m_reportButton = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_footerIcon = nullptr;
    QLabel *m_footerText = nullptr;
    bool m_speaking = false;
};

} // namespace vormeld

#pragma once

#include "platform/async/stream.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace vormeld {

class BackendClient;
class Clock;
class ProviderContainer;
class SpeechRecognizer;

namespace composer {
class CircleIconButton;
class CircleLoadingButton;
} // namespace composer

// The input strip at the bottom of a conversation page: a growing text field
// and three round buttons (microphone, "Generate AI Reply", send). Signed out,
// it shows only "Please log in to send messages".
//
// - Send stores the trimmed text as a "user" message (which starts the
//   automatic AI reply) and clears the field; a failure keeps the text.
// - "Generate AI Reply" explains itself once per preference store, switches the
//   conversation's draft editor on, sends any typed text first and then asks the
//   backend for a draft (400 ms after the text was stored).
// - The microphone dictates into the field through the shared speech
//   recognizer (speechRecognizerProvider): the words so far replace the text as
//   they come; listening ends on a tap, after 4 s of silence or after 30 s.
//   Where there is no recognizer or microphone it says so.
// Enter inserts a line break; nothing sends on Enter.
class MessageComposer : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto kExplainedKey = "ai_reply_explained";

    MessageComposer(const QString &conversationId, ProviderContainer &container, QWidget *parent = nullptr);
    ~MessageComposer() override;

    QString conversationId() const { return m_conversationId; }
    bool isListening() const { return m_listening; }
    bool isGenerating() const { return m_generating; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _handleSend();
    QCoro::Task<> _handleGenerateAiReply();
    QCoro::Task<> _maybeShowAiExplanation();
    QCoro::Task<> _initSpeech();
    QCoro::Task<> _toggleListening();

    void showSignedIn(bool signedIn);
    void setListening(bool listening);
    void setGenerating(bool generating);
    void showMessage(const QString &text);
    // Orientation of the window: landscape (wider than high) or not.
    void applyOrientation();
    void fitFieldHeight();

    const QString m_conversationId;
    ProviderContainer &m_container;
    BackendClient &m_client;
    Clock &m_clock;
    const QPointer<SpeechRecognizer> _speech; // null: no recognizer on this machine
    Subscription m_authEvents;
    QPointer<QWidget> m_window; // whose shape decides the orientation

    QStackedLayout *m_stack;
    QLabel *m_signedOut;
    QWidget *m_strip;
    QPlainTextEdit *m_field;
    QBoxLayout *m_buttons;
    composer::CircleIconButton *m_micButton;
    composer::CircleIconButton *m_generateButton;
    composer::CircleLoadingButton *m_generatingButton;
    composer::CircleIconButton *m_sendButton;

    bool m_listening = false;
    bool m_speechAvailable = false;
    bool m_generating = false;
    bool m_landscape = true;
};

} // namespace vormeld

/*
 * Lets a signed-in user type, dictate or request an AI draft of a reply, and shows a login notice
 * to others. Authentication events switch between the two pages of a stack. Button clicks start
 * coroutines that can outlive the widget, so after a wait they check a QPointer before touching
 * members again. A draft request also works on state kept per conversation in the provider
 * container, the editor flag and the draft list, which remains when the composer closes. Field
 * height and button sizes follow the window, watched through an event filter installed when the
 * composer is shown.
 */
#include "features/messages/message_composer.h"

#include "data/core_providers.h"
#include "features/messages/ai_draft_providers.h"
#include "features/messages/circle_buttons.h"
#include "features/messages/message_providers.h"
#include "features/messages/message_style.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_recognizer.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vormeld {

using composer::CircleIconButton;
using composer::CircleLoadingButton;
using icons::AppIcon;

namespace {

using namespace std::chrono_literals;

// Waited between sending the typed text and asking for the draft; with an empty field there is no
// pause.
constexpr auto kPauseBeforeDraft = 400ms;
constexpr int kLandscapeLines = 6;
constexpr int kPortraitLines = 10;
constexpr int kLandscapeDiameter = 38;
constexpr int kPortraitDiameter = 44;
constexpr int kLandscapeGap = 6;
constexpr int kPortraitGap = 8;

const QColor kListeningRed = messagestyle::kRedAccent;

// The one-time explanation of "Generate AI Reply".
QDialog *explanationDialog(QWidget *parent)
{
    // A child of `parent`, so it is destroyed with the composer if that closes first. The caller
    // opens it and deletes it after use.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("aiReplyExplanation"));
    dialog->setWindowTitle(QStringLiteral("Generate AI Reply"));
    dialog->setModal(true);
    dialog->setMinimumWidth(360);

    auto *icon = new QLabel(dialog);
    icons::setLabelIcon(icon, AppIcon::SparklesRound, style::brandPrimary(), 22);
    auto *title = new QLabel(QStringLiteral("Generate AI Reply"), dialog);
    title->setObjectName(QStringLiteral("title"));
    setTextStyle(title, TextStyle::HeadlineSmall);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);

    auto *text = new QLabel(QStringLiteral("Tap this button and Vormeld AI will read the conversation and write a "
                                           "suggested reply for you.\n\nYou can edit the draft before sending, "
                                           "regenerate it, or dismiss it entirely — you're always in control."),
                            dialog);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    setTextStyle(text, TextStyle::BodyMedium);

    auto *gotIt = new QPushButton(QStringLiteral("Got it"), dialog);
    gotIt->setObjectName(QStringLiteral("gotItButton"));
    setButtonStyle(gotIt, ButtonStyle::Filled);
    // Accepting emits finished(), the signal _maybeShowAiExplanation waits for; closing the dialog
    // by Escape emits it too.
    QObject::connect(gotIt, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(gotIt);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addLayout(titleRow);
    layout->addWidget(text);
    layout->addLayout(buttons);
    return dialog;
}

bool explained(const PreferenceStore &preferences)
{
    try {
        // A missing key counts as not explained yet.
        return preferences.getBool(QString::fromLatin1(MessageComposer::kExplainedKey)).value_or(false);
    } catch (const PreferenceTypeError &) {
        // Something else under the key: not a record of the explanation.
        return false;
    }
}

// The draft request of "Generate AI Reply": a fresh session, then the call;
// anything but 200 fails.
QCoro::Task<> requestDraft(FunctionsClient functions, QString conversationId)
{
    // Both parameters are taken by value, so the coroutine's frame keeps them through the wait
    // even if the composer is gone.
    const FunctionResponse response = co_await callGenerateAi2(functions, conversationId, true);
    // Status and body end up in the exception's text: 500 with the body "busy" gives "AI
    // generation failed (500): busy".
    if (response.status != 200)
        throw AppException(QStringLiteral("AI generation failed (%1): ").arg(response.status) + response.bodyText());
}

} // namespace

// The widgets are created without a parent and get one when a layout below takes them in, so a new
// widget added here must also be placed in a layout. The speech recognizer may be null, which the
// methods using it check.
MessageComposer::MessageComposer(const QString &conversationId, ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_conversationId(conversationId)
    , m_container(container)
    , m_client(*container.read(backendClientProvider))
    , m_clock(*container.read(clockProvider))
    , _speech(container.read(speechRecognizerProvider))
    , m_stack(new QStackedLayout(this))
    , m_signedOut(new QLabel(QStringLiteral("Please log in to send messages")))
    , m_strip(new QWidget)
    , m_field(new QPlainTextEdit)
    , m_buttons(new QBoxLayout(QBoxLayout::LeftToRight))
    , m_micButton(new CircleIconButton(AppIcon::Microphone, QStringLiteral("Speak a message")))
    , m_generateButton(new CircleIconButton(AppIcon::SparklesRound, QStringLiteral("Generate AI Reply")))
    , m_generatingButton(new CircleLoadingButton)
    , m_sendButton(new CircleIconButton(AppIcon::SendFilled, QStringLiteral("Send")))
{
    setObjectName(QStringLiteral("MessageComposer"));

    m_signedOut->setObjectName(QStringLiteral("signedOutText"));
    m_signedOut->setAlignment(Qt::AlignCenter);
    m_signedOut->setTextFormat(Qt::PlainText);
    m_signedOut->setContentsMargins(16, 16, 16, 16);
    setTextStyle(m_signedOut, TextStyle::BodyMedium);
    m_stack->addWidget(m_signedOut);

    m_field->setObjectName(QStringLiteral("messageField"));
    m_field->setPlaceholderText(QStringLiteral("Type a message..."));
    // Tab moves on to the next control instead of typing a tab character.
    m_field->setTabChangesFocus(true);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is not left to the layout; fitFieldHeight sets it.
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Also fires for changes made by code, so dictated text and clearing after a send resize the
    // field as typing does.
    connect(m_field->document(), &QTextDocument::contentsChanged, this, &MessageComposer::fitFieldHeight);
    // The frame around the text is known once the text area has its size.
    m_field->viewport()->installEventFilter(this);

    m_micButton->setObjectName(QStringLiteral("micButton"));
    m_generateButton->setObjectName(QStringLiteral("generateButton"));
    m_generatingButton->setObjectName(QStringLiteral("generatingIndicator"));
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    // Shares its place in the row with the generate button; setGenerating shows one or the other.
    m_generatingButton->hide();
    connect(m_micButton, &QAbstractButton::clicked, this, [this] { fireAndForget(_toggleListening()); });
    connect(m_generateButton, &QAbstractButton::clicked, this, [this] { fireAndForget(_handleGenerateAiReply()); });
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] { fireAndForget(_handleSend()); });
    m_buttons->addWidget(m_micButton);
    m_buttons->addWidget(m_generateButton);
    m_buttons->addWidget(m_generatingButton);
    m_buttons->addWidget(m_sendButton);

    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);
    // Bottom alignment keeps the buttons at the last line while the field grows upwards.
    row->addWidget(m_field, 1, Qt::AlignBottom);
    row->addLayout(m_buttons);
    row->setAlignment(m_buttons, Qt::AlignBottom);
    m_stack->addWidget(m_strip);

    applyOrientation();
    // Sets the page from the session that exists now; the subscription that follows handles later
    // changes.
    showSignedIn(m_client.auth().currentSession().has_value());
    m_authEvents = m_client.auth().onAuthStateChange().listen(
        [self = QPointer(this)](const AuthState &state) {
            // An event delivered after the composer has been destroyed does nothing.
            if (self)
                self->showSignedIn(state.session.has_value());
        });

    // Keeps the conversation's draft list open while the composer is shown.
    container.watch(aiDraftsProvider(m_conversationId), this, [](const AsyncValue<QList<Row>> &) {});

    // Not awaited, so the composer can be used for typing while the recognizer is still being set
    // up.
    fireAndForget(_initSpeech(), QStringLiteral("speech initialisation"));
}

MessageComposer::~MessageComposer()
{
    // Ends a dictation that is still running when the composer closes. The call is made on the
    // recognizer and needs nothing from this object while it finishes.
    if (_speech)
        fireAndForget(_speech->stop(), QStringLiteral("speech stop"));
}

void MessageComposer::showSignedIn(bool signedIn)
{
    // Only the visible page changes; text already typed stays in the field through a sign-out.
    m_stack->setCurrentWidget(signedIn ? m_strip : static_cast<QWidget *>(m_signedOut));
}

// ---- sending

QCoro::Task<> MessageComposer::_handleSend()
{
    // The trimmed text is what gets sent, so a field holding only spaces or line breaks sends
    // nothing.
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty())
        co_return;
    QPointer self = this;
    try {
        QCoro::Task<> sending = sendMessageProvider(m_container, SendMessageRequest{m_conversationId, QStringLiteral("user"), text});
        co_await std::move(sending);
        if (!self)
            co_return;
        // Cleared only after success: if sending throws, the text stays in the field for another
        // try.
        m_field->clear();
    } catch (...) {
        if (self)
            showMessage(QStringLiteral("Error: ") + errorText(std::current_exception()));
    }
}

// ---- "Generate AI Reply"

QCoro::Task<> MessageComposer::_handleGenerateAiReply()
{
    // Runs in order: the one-time explanation, the editor flag, sending any typed text, a pause,
    // the draft request, then a refresh of the draft list.
    QPointer self = this;
    // The request belongs to the conversation, not to this composer: it is
    // reached without the composer, through a copy taken before any wait.
    const FunctionsClient functions = m_client.functions();
    co_await _maybeShowAiExplanation();
    if (!self)
        co_return;
    // The flag belongs to the conversation too, and outlives the composer.
    ProviderContainer &container = m_container;
    // Tracks the container separately from the composer, since the steps after the request must
    // run even when only the composer is gone. The reference, this pointer and the id are taken
    // now because members cannot be read once `self` is null.
    const QPointer<const QObject> containerAlive = container.alive();
    const QString conversationId = m_conversationId;
    const auto editorFlag = showAiDraftEditorProvider(conversationId);
    setGenerating(true);
    // Switched on before the first request, left on after success and switched off in the catch
    // block.
    container.setState(editorFlag, true);
    try {
        const QString text = m_field->toPlainText().trimmed();
        if (!text.isEmpty()) {
            QCoro::Task<> sending =
                sendMessageProvider(container, SendMessageRequest{conversationId, QStringLiteral("user"), text});
            co_await std::move(sending);
            if (!self)
                co_return;
            // Happens before the draft is requested: if the draft then fails, the message has
            // already been sent and must not be offered for sending again. A failed send skips
            // this line and keeps the text.
            m_field->clear();
            co_await m_clock.delay(kPauseBeforeDraft);
            // Closed during the pause: the message's own automatic reply runs,
            // the draft is not asked for, and the editor flag stays on.
            if (!self)
                co_return;
        }
        co_await requestDraft(functions, conversationId);
        // Checks the container, not `self`: the conversation's draft list has to be refreshed even
        // if the composer was closed during the request.
        if (!containerAlive)
            co_return;
        container.invalidate(aiDraftsProvider(conversationId));
    } catch (...) {
        if (!containerAlive)
            co_return;
        // The flag is reset whether or not the composer still exists; only the error message needs
        // the widget.
        container.setState(editorFlag, false);
        if (self)
            showMessage(QStringLiteral("Error generating draft: ") + errorText(std::current_exception()));
    }
    // Reached after success and after a reported failure alike, so the generate button comes back
    // in both cases.
    if (self)
        setGenerating(false);
}

QCoro::Task<> MessageComposer::_maybeShowAiExplanation()
{
    QPointer self = this;
    // Once the explanation is recorded, this returns without a wait and the draft request goes
    // straight on.
    if (explained(*m_container.read(preferenceStoreProvider)))
        co_return;
    // A guarded pointer, because the dialog is the composer's child and may be destroyed during
    // the wait below.
    QPointer<QDialog> dialog = explanationDialog(this);
    // Unlike exec(), open() returns at once and starts no nested event loop; the coroutine does
    // the waiting.
    dialog->open();
    co_await awaitResult(dialog.data(), &QDialog::finished, QDialog::Rejected);
    // Deferred, as the coroutine may have been resumed from within the dialog's own finished()
    // signal.
    if (dialog)
        dialog->deleteLater();
    if (!self)
        co_return;
    // However it was closed, it has been seen.
    try {
        // A failed write shows a notice and nothing more; the caller carries on with the draft.
        m_container.read(preferenceStoreProvider)->setBool(QString::fromLatin1(kExplainedKey), true);
    } catch (const PreferenceWriteError &error) {
        showSettingsNotSaved(this, error.text());
    }
}

void MessageComposer::setGenerating(bool generating)
{
    // Hiding the generate button also keeps a second request from being started while one is
    // running.
    m_generating = generating;
    m_generateButton->setVisible(!generating);
    m_generatingButton->setVisible(generating);
}

// ---- dictation

QCoro::Task<> MessageComposer::_initSpeech()
{
    QPointer self = this;
    const QPointer<SpeechRecognizer> speech = _speech;
    if (!speech)
        co_return; // not available
    // The listeners live as long as this composer (their context).
    SpeechStatusListener onStatus = [this](const QString &status) {
        // A session can end through a status, an error or a click on the button, and more than one
        // of these may arrive; setListening(false) can be repeated without effect.
        if (status == speech_status::done || status == speech_status::notListening)
            setListening(false);
    };
    SpeechErrorListener onError = [this](const SpeechRecognitionError &) { setListening(false); };
    QCoro::Task<bool> initializing = speech->initialize(this, std::move(onStatus), std::move(onError));
    const bool available = co_await std::move(initializing);
    // _toggleListening refuses to start while this is false.
    if (self)
        m_speechAvailable = available;
}

QCoro::Task<> MessageComposer::_toggleListening()
{
    const QPointer<SpeechRecognizer> speech = _speech;
    if (!m_speechAvailable || !speech) {
        showMessage(QStringLiteral("Microphone not available on this device"));
        co_return;
    }
    QPointer self = this;
    // The same button starts and stops; the flag decides which. The flag is set to false here only
    // if the composer survived the wait.
    if (m_listening) {
        co_await speech->stop();
        if (self)
            setListening(false);
        co_return;
    }
    // Set before listen() is called. A session that fails at once reports "done" during that call,
    // and setting the flag afterwards would undo the reset.
    setListening(true);
    SpeechResultListener onResult = [this](const SpeechRecognitionResult &result) {
        // Every word so far, partial results included: they replace the field.
        m_field->setPlainText(result.recognizedWords);
        // setPlainText puts the cursor back at the start; moving it to the end lets typing
        // continue after the dictated words.
        m_field->moveCursor(QTextCursor::End);
    };
    SpeechListenOptions options;
    // Fixed, so dictation is recognized as US English whatever the system's language.
    options.localeId = QStringLiteral("en_US");
    options.listenFor = std::chrono::seconds(30);
    options.pauseFor = std::chrono::seconds(4);
    options.partialResults = true;
    // Never throws: a session that cannot start reports an error and "done",
    // which end the listening here.
    QCoro::Task<> listening = speech->listen(this, std::move(onResult), options);
    // No member is used after this wait, so no check of `self` is needed.
    co_await std::move(listening);
}

// The flag and the button's look change together here, so callers should not set `m_listening`
// directly.
void MessageComposer::setListening(bool listening)
{
    m_listening = listening;
    if (listening)
        m_micButton->setLook(AppIcon::StopSquare, QStringLiteral("Stop listening"), kListeningRed);
    else
        m_micButton->setLook(AppIcon::Microphone, QStringLiteral("Speak a message"));
}

// ---- look

void MessageComposer::showMessage(const QString &text)
{
    MessageBar::show(this, text, {}, m_clock);
}

void MessageComposer::applyOrientation()
{
    const QWidget *w = window();
    // A square window counts as portrait. At 800 x 600 the buttons stand in a row, 38 px wide with
    // gaps of 6; at 600 x 800 they are stacked, 44 px wide with gaps of 8.
    m_landscape = w->width() > w->height();
    m_buttons->setDirection(m_landscape ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_buttons->setSpacing(m_landscape ? kLandscapeGap : kPortraitGap);
    const int diameter = m_landscape ? kLandscapeDiameter : kPortraitDiameter;
    for (CircleIconButton *button : {m_micButton, m_generateButton, m_sendButton})
        button->setDiameter(diameter);
    m_generatingButton->setDiameter(diameter);
    // The limit on lines depends on `m_landscape`, so the height has to be worked out again.
    fitFieldHeight();
}

// One line high at first, growing with the text up to 6 lines in a landscape
// window and 10 otherwise, scrolling beyond.
void MessageComposer::fitFieldHeight()
{
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs: one paragraph wrapped into 3 lines and
    // one not laid out yet count as 3 + 1 = 4.
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += (block.layout() && block.layout()->lineCount() > 0) ? block.layout()->lineCount() : 1;
    const int most = m_landscape ? kLandscapeLines : kPortraitLines;
    // Has to come before the clamp, after which `lines` could no longer exceed `most` and the
    // scroll bar would never appear.
    m_field->setVerticalScrollBarPolicy(lines > most ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, most);
    // What the field's frame adds around its viewport. It is measured from the current geometry,
    // so the viewport's first resize brings a corrected calculation.
    const int chrome = std::max(0, m_field->height() - m_field->viewport()->height());
    // With a line spacing of 18 and a document margin of 4, 3 lines need 3 * 18 + 2 * 4 = 62 px,
    // to which the frame is added.
    const int text = lines * m_field->fontMetrics().lineSpacing() + 2 * int(std::ceil(m_field->document()->documentMargin()));
    // A new height resizes the viewport, and eventFilter then calls this method again; the
    // comparison ends that cycle once the height fits.
    if (m_field->height() != text + chrome)
        m_field->setFixedHeight(text + chrome);
}

bool MessageComposer::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the window may change the orientation, while one of the viewport changes where
    // lines wrap and so how many there are. Both are only observed: the events still reach their
    // targets.
    if (watched == m_window && event->type() == QEvent::Resize)
        applyOrientation();
    else if (watched == m_field->viewport() && event->type() == QEvent::Resize)
        fitFieldHeight();
    return QWidget::eventFilter(watched, event);
}

void MessageComposer::showEvent(QShowEvent *event)
{
    // The composer may be shown again inside another window, so the filter moves from the old
    // window to the new one.
    QWidget::showEvent(event);
    // The window is known once the composer stands in it.
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    // The window may have been resized before the filter was in place, and the constructor could
    // only work with the size known then.
    applyOrientation();
}

void MessageComposer::changeEvent(QEvent *event)
{
    // Either change can alter the line spacing or the frame without any change to the text, so
    // contentsChanged cannot be relied on here.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitFieldHeight();
    QWidget::changeEvent(event);
}

} // namespace vormeld

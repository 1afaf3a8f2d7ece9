#pragma once

#include "platform/error/error.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace vormeld {

// The status words a recognizer reports to its status listener.
namespace speech_status {
// The microphone is open and the session hears what is said.
inline constexpr QLatin1String listening("listening");
// The microphone is closed; the session's final result may still follow.
inline constexpr QLatin1String notListening("notListening");
// The session is over: its final result (if any) has been delivered. Every
// listen() ends with this word, also one that could not start.
inline constexpr QLatin1String done("done");
} // namespace speech_status

struct SpeechRecognitionResult
{
    // Every word recognised so far in the session, separated by single spaces.
    QString recognizedWords;
    // The session's last result; partial results before it may be revised.
    bool finalResult = false;

    bool operator==(const SpeechRecognitionResult &) const = default;
};

// Why a session failed or could not start. A permanent error does not go away by
// trying again (no recogniser, no microphone, an unsupported language).
class SpeechRecognitionError : public Error
{
public:
    SpeechRecognitionError(QString text, bool permanent) : m_text(std::move(text)), m_permanent(permanent) {}
    QString text() const override { return m_text; }
    bool permanent() const { return m_permanent; }

private:
    QString m_text;
    bool m_permanent;
};

struct SpeechListenOptions
{
    // The language spoken, as "en_US" or "en-US".
    QString localeId = QStringLiteral("en_US");
    // The session ends this long after it started, whatever is being said.
    std::chrono::milliseconds listenFor = std::chrono::seconds(30);
    // The session ends when nothing has been said for this long.
    std::chrono::milliseconds pauseFor = std::chrono::seconds(4);
    // Deliver results while the words are still coming, not only the final one.
    bool partialResults = true;
};

using SpeechStatusListener = std::function<void(const QString &status)>;
using SpeechErrorListener = std::function<void(const SpeechRecognitionError &error)>;
using SpeechResultListener = std::function<void(const SpeechRecognitionResult &result)>;

// Turns speech into text, one listening session at a time. Listeners are called
// on this object's thread, from the event loop or from inside the recognizer's own
// operations, and only while the context given with them (never null) exists; a
// listener may call back into the recognizer.
class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes `onStatus` and `onError` the listeners of every later session
    // (replacing earlier ones) and prepares recognition; true when it is
    // available. Calling it again asks again (a microphone plugged in since).
    QCoro::Task<bool> initialize(QObject *context, SpeechStatusListener onStatus, SpeechErrorListener onError);

    // Starts a session whose results go to `onResult`; returns once it has
    // started. A running session is stopped first. Failures are never thrown:
    // they reach the error listener, followed by "notListening" and "done".
    QCoro::Task<> listen(QObject *context, SpeechResultListener onResult, SpeechListenOptions options = {});

    // Ends the running session and returns once it is over (its final result and
    // "done" delivered); returns at once when there is none.
    virtual QCoro::Task<> stop() = 0;

    // A session is running (from listen() until its "done").
    virtual bool isListening() const = 0;

protected:
    // Whether recognition can work now, preparing it when needed.
    virtual QCoro::Task<bool> prepare() = 0;
    // Starts a session; only called when none runs and prepare() said yes. It
    // ends, now or later, with reportDone() (or failSession() when it cannot start).
    virtual void startSession(const SpeechListenOptions &options) = 0;

    void reportStatus(const QString &status);
    void reportError(const SpeechRecognitionError &error);
    void reportResult(const SpeechRecognitionResult &result);
    // The session is over: drops its result listener and reports "done".
    void reportDone();
    // A session that fails before it heard anything: the error, "notListening", "done".
    void failSession(const SpeechRecognitionError &error);

private:
    template<typename Listener>
    struct Guarded
    {
        QPointer<QObject> context;
        Listener listener;

        // The listener, or nothing once its context is gone. A copy, so that the
        // listener may replace itself while it runs.
        Listener get() const { return context ? listener : Listener(); }
    };

    Guarded<SpeechStatusListener> m_onStatus;
    Guarded<SpeechErrorListener> m_onError;
    Guarded<SpeechResultListener> m_onResult;
};

// A recognizer driven by the test: it is available or not, and every result,
// status, error and end of a session comes from the script.
class InMemorySpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;

    QCoro::Task<> stop() override;
    bool isListening() const override { return m_listening; }

    void setAvailable(bool available) { m_available = available; }

    // Delivers a result to the running session's listener; nothing when none runs.
    void sendResult(const QString &words, bool finalResult = false);
    // Reports a status word without changing the session.
    void sendStatus(const QString &status) { reportStatus(status); }
    // Reports an error without ending the session.
    void sendError(const SpeechRecognitionError &error) { reportError(error); }
    // Ends the running session the way the recognizer ends it by itself (silence,
    // time limit): "notListening", then "done".
    void endSession();

    // Sessions started (listen() calls that found the recognizer available).
    int sessionsStarted() const { return m_sessionsStarted; }
    int stopCalls() const { return m_stopCalls; }
    // The options of the latest session started.
    const SpeechListenOptions &lastOptions() const { return m_lastOptions; }

protected:
    QCoro::Task<bool> prepare() override;
    void startSession(const SpeechListenOptions &options) override;

private:
    bool m_available = true;
    bool m_listening = false;
    int m_sessionsStarted = 0;
    int m_stopCalls = 0;
    SpeechListenOptions m_lastOptions;
};

} // namespace vormeld

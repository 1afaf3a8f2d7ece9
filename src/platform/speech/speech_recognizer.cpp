/*
 * Runs listening sessions and passes their results, statuses and errors to guarded listeners. The
 * base class keeps the order: listen() stops a running session, awaits prepare(), stores the
 * result listener and calls startSession(); reportDone() closes the session.
 * InMemorySpeechRecognizer fills in these steps with flags and counters, and its sessions end only
 * when a caller asks.
 */
#include "platform/speech/speech_recognizer.h"

namespace vormeld {

QCoro::Task<bool> SpeechRecognizer::initialize(QObject *context, SpeechStatusListener onStatus,
                                               SpeechErrorListener onError)
{
    m_onStatus = {context, std::move(onStatus)};
    m_onError = {context, std::move(onError)};
    co_return co_await prepare();
}

QCoro::Task<> SpeechRecognizer::listen(QObject *context, SpeechResultListener onResult, SpeechListenOptions options)
{
    // This object or the context may be deleted during a co_await, so both are watched and checked
    // before further use.
    QPointer self = this;
    const QPointer<QObject> resultContext = context;
    bool ready = false;
    // Preparing may take a while; whoever started a session meanwhile is stopped too.
    do {
        while (isListening()) {
            co_await stop();
            if (!self)
                co_return;
        }
        ready = co_await prepare();
        if (!self)
            co_return;
    } while (isListening());

    if (!resultContext)
        co_return;
    // Stored only after the loop, because the reportDone() of a session stopped there would clear
    // it, and before startSession(), which may report at once.
    m_onResult = {resultContext, std::move(onResult)};
    if (!ready) {
        failSession(SpeechRecognitionError(QStringLiteral("Speech recognition not available"), true));
        co_return;
    }
    startSession(options);
}

void SpeechRecognizer::reportStatus(const QString &status)
{
    if (const auto listener = m_onStatus.get())
        listener(status);
}

void SpeechRecognizer::reportError(const SpeechRecognitionError &error)
{
    if (const auto listener = m_onError.get())
        listener(error);
}

void SpeechRecognizer::reportResult(const SpeechRecognitionResult &result)
{
    if (const auto listener = m_onResult.get())
        listener(result);
}

void SpeechRecognizer::reportDone()
{
    // Cleared before "done" is reported: a listener may answer that word with listen(), whose new
    // result listener would otherwise be dropped.
    m_onResult = {};
    reportStatus(speech_status::done);
}

void SpeechRecognizer::failSession(const SpeechRecognitionError &error)
{
    reportError(error);
    reportStatus(speech_status::notListening);
    reportDone();
}

// ---- InMemorySpeechRecognizer

QCoro::Task<> InMemorySpeechRecognizer::stop()
{
    // Counts calls made without a running session too.
    ++m_stopCalls;
    endSession();
    co_return;
}

void InMemorySpeechRecognizer::sendResult(const QString &words, bool finalResult)
{
    if (m_listening)
        reportResult({words, finalResult});
}

void InMemorySpeechRecognizer::endSession()
{
    if (!m_listening)
        return;
    // Cleared before the reports, so a listener that calls stop() from one of them does not end
    // the session twice.
    m_listening = false;
    reportStatus(speech_status::notListening);
    reportDone();
}

QCoro::Task<bool> InMemorySpeechRecognizer::prepare()
{
    co_return m_available;
}

void InMemorySpeechRecognizer::startSession(const SpeechListenOptions &options)
{
    ++m_sessionsStarted;
    m_lastOptions = options;
    // Set before the report, so the listener already finds isListening() true.
    m_listening = true;
    reportStatus(speech_status::listening);
}

} // namespace vormeld

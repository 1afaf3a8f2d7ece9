#pragma once

#include "platform/state/providers.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vormeld {

// What the message composer needs of a speech recognizer: initialise, listen,
// stop. The composer is written against this alone; the platform's recognizer
// is plugged in through speechInputProvider.
class SpeechInput
{
public:
    using StatusListener = std::function<void(const QString &status)>;
    using ErrorListener = std::function<void(const QString &error)>;
    // Every recognised word so far, as one text (partial results included).
    using ResultListener = std::function<void(const QString &words)>;

    struct ListenOptions
    {
        QString localeId = QStringLiteral("en_US");
        std::chrono::seconds listenFor{30};
        // Listening ends after this much silence.
        std::chrono::seconds pauseFor{4};
        bool partialResults = true;
    };

    virtual ~SpeechInput() = default;

    // Prepares recognition and answers whether it is available. The listeners
    // get the recognizer's status words ("done" and "notListening" when a
    // listening ends) and its errors, from then on.
    virtual QCoro::Task<bool> initialize(StatusListener onStatus, ErrorListener onError) = 0;
    virtual QCoro::Task<> listen(ResultListener onResult, ListenOptions options) = 0;
    virtual QCoro::Task<> stop() = 0;
};

// Recognition where there is no recognizer: never available, so the
// microphone only says so.
class UnavailableSpeechInput final : public SpeechInput
{
public:
    QCoro::Task<bool> initialize(StatusListener onStatus, ErrorListener onError) override;
    QCoro::Task<> listen(ResultListener onResult, ListenOptions options) override;
    QCoro::Task<> stop() override;
};

// The application's one recognizer, shared by every composer.
inline const auto speechInputProvider =
    Provider<std::shared_ptr<SpeechInput>>([](Ref &) { return std::make_shared<UnavailableSpeechInput>(); });

} // namespace vormeld

#pragma once

// A container for the conversation page's parts against the in-process local
// backend, with the fixture's manual clock and in-memory platform objects, and
// small helpers for the rows of a conversation.
#include "data/core_providers.h"
#include "localbackend/local_backend.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"
#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_recognizer.h"
#include "platform/speech/speech_synthesizer.h"
#include "platform/state/providers.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <memory>
#include <vector>

namespace vormeld::test {

inline std::vector<ProviderOverride> harnessOverrides(BackendClient &client, Clock &clock,
                                                      PreferenceStore &preferences, SpeechSynthesizer &synthesizer,
                                                      SpeechRecognizer *speech)
{
    return {override(backendClientProvider, &client), override(clockProvider, &clock),
            override(preferenceStoreProvider, &preferences), override(speechSynthesizerProvider, &synthesizer),
            override(speechRecognizerProvider, speech)};
}

// One signed-in user's application state; without a speech recognizer unless
// one is given.
struct MessagesHarness
{
    explicit MessagesHarness(BackendFixture &fixture, BackendClient &client, SpeechRecognizer *speech = nullptr,
                             PreferenceStore *sharedPreferences = nullptr)
        : backend(fixture)
        , client(client)
        , container(harnessOverrides(client, fixture.clock(), sharedPreferences ? *sharedPreferences : preferences,
                                     synthesizer, speech))
    {
    }

    BackendFixture &backend;
    BackendClient &client;
    InMemoryPreferenceStore preferences;
    InMemorySpeechSynthesizer synthesizer;
    ProviderContainer container;
};

// Lets queued work run: deferred calls, posted deletes, one-turn disposals.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

inline QString createConversation(BackendFixture::User &user, const Row &columns = {})
{
    Row row = columns;
    row.insert(QStringLiteral("user_id"), user.id);
    return runTask(user.client->from(QStringLiteral("conversations")).insert(row).select().single())
        .value(QStringLiteral("id"))
        .toString();
}

inline void insertMessage(BackendClient &client, const QString &conversationId, const QString &sender,
                          const QString &content)
{
    const Row row{{QStringLiteral("conversation_id"), conversationId},
                  {QStringLiteral("sender"), sender},
                  {QStringLiteral("content"), content}};
    runTask(client.from(QStringLiteral("messages")).insert(row).execute());
}

inline QList<Row> rowsOf(BackendClient &client, const QString &table, const QString &conversationId)
{
    return runTask(client.from(table)
                       .select()
                       .eq(QStringLiteral("conversation_id"), conversationId)
                       .order(QStringLiteral("created_at"))
                       .execute());
}

// Lets every request that the client had started by now reach the backend: a
// session refresh (which a request in flight would share) and one function
// call of its own, made after them, are waited for.
inline void drainRequests(BackendClient &client)
{
    runTask(client.auth().refreshSession());
    const JsonObjectBuilder body{{QStringLiteral("conversationId"), QStringLiteral("drain")}};
    try {
        runTask(client.functions().invoke(QStringLiteral("generate_ai2"), body));
    } catch (const BackendError &) {
        // Whatever the test's handler answers, the call has been made.
    }
}

// The `generate_ai2` calls the backend received for one conversation.
inline int generateCalls(localbackend::LocalBackend &backend, const QString &conversationId)
{
    int n = 0;
    for (const localbackend::FunctionCall &call : backend.functionCalls())
        n += call.name == QLatin1String("generate_ai2") && call.body.contains(conversationId.toUtf8());
    return n;
}

} // namespace vormeld::test

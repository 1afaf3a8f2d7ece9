#pragma once

// What the speech module offers the application. PocketSphinx and the
// microphone (Qt Multimedia) pull in some twenty shared libraries (the sound
// server's client and its codecs, BLAS, LAPACK, Fortran's runtime); they live in
// a module of their own, loaded at the first dictation, so that a start of the
// application neither loads nor relocates them.
//
// Only Qt's own value types cross the module's edge; the application's classes
// stay on its side.

#include <QByteArray>
#include <QString>

#include <functional>

namespace vormeld::speech_module {

// Raised whenever the interface below changes.
inline constexpr int kVersion = 1;

// A PocketSphinx decoder. Not thread-safe: one thread at a time.
class Decoder
{
public:
    virtual ~Decoder() = default;
    // Loads the model of `modelDirectory` (see PocketSphinxSpeechRecognizer);
    // false when its files are missing or unreadable.
    virtual bool load(const QString &modelDirectory) = 0;
    virtual void startUtterance() = 0;
    // Decodes 16 kHz mono 16-bit PCM; true while the decoder hears speech.
    virtual bool process(const QByteArray &pcm) = 0;
    virtual void endUtterance() = 0;
    // The words recognised so far in the utterance, separated by single spaces.
    virtual QString hypothesis() const = 0;
};

// The system's default microphone, recorded in 16 kHz mono 16-bit PCM. Lives on
// the thread that made it; the callbacks are called there, and may call stop().
class Microphone
{
public:
    using ChunkCallback = std::function<void(const QByteArray &pcm)>;
    using FailureCallback = std::function<void(const QString &reason)>;

    virtual ~Microphone() = default;
    virtual bool isAvailable() const = 0;
    // Starts recording: chunks of at least 100 ms go to `onChunk`. When it
    // cannot start (now) or stops by itself (later), recording is stopped and
    // `onFailed` gets the reason.
    virtual void start(ChunkCallback onChunk, FailureCallback onFailed) = 0;
    // No chunk follows. Does nothing when stopped.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// What the module's one exported function returns.
struct Entry
{
    int version;
    Decoder *(*createDecoder)();       // owned by the caller
    Microphone *(*createMicrophone)(); // owned by the caller
};

using EntryFunction = const Entry *(*)();
inline constexpr char kEntryName[] = "vormeld_speech_module";
// The module's file name without its suffix.
inline constexpr char kModuleName[] = "vormeld_speech";

// The loaded module, or null when it cannot be loaded (logged once). Loaded at
// the first call, from any thread; looked for beside the executable, then in
// the build's output folder.
const Entry *load();

} // namespace vormeld::speech_module

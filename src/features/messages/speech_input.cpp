/*
 * Each call finishes at once: initialize answers false, listen and stop do nothing, and no
 * listener is ever called.
 */
#include "features/messages/speech_input.h"

namespace vormeld {

QCoro::Task<bool> UnavailableSpeechInput::initialize(StatusListener, ErrorListener)
{
    co_return false;
}

QCoro::Task<> UnavailableSpeechInput::listen(ResultListener, ListenOptions)
{
    co_return;
}

QCoro::Task<> UnavailableSpeechInput::stop()
{
    co_return;
}

} // namespace vormeld

/*
 * Asks glibc to return free heap memory; elsewhere does nothing.
 */
#include "platform/async/freed_memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vormeld {

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace vormeld

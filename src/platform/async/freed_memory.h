#pragma once

namespace vormeld {

// Gives the memory freed so far back to the system (malloc_trim). After a
// large read the C library keeps the megabytes of its replies, parsed pages
// and a computation's scratch for itself, in the middle of the heap and in
// the arenas of the threads that freed them. It walks all free memory, so it
// is called once a large read has been taken in, never per change.
void releaseFreedMemory();

} // namespace vormeld

#pragma once
// The process and its threads: the set-up a program does before any thread starts, stop
// requests from the terminal, lower priority for background work, and starting again.
#include <cstddef>
#include <string>
#include <vector>

namespace tarvo::platform {

// A file-size limit makes a write fail, a failure the writers report, instead of ending the
// program (SIGXFSZ ignored; Windows has no such signal).
void keepRunningAtFileSizeLimit();
// At most `arenas` malloc arenas, and blocks from `mmapThreshold` bytes mapped on their own and
// given back when freed (glibc; the Windows heap has neither setting).
void tuneMalloc(int arenas, std::size_t mmapThreshold);

// Calls `onStop` (from any thread, as a signal handler: it may only touch lock-free atomics)
// when the terminal asks the program to end: SIGINT or SIGTERM; Ctrl+C, Ctrl+Break or the
// console closing on Windows.
void onStopRequest(void (*onStop)());

// The calling thread yields to the rest of the program: nice 10 on Linux, below normal on Windows.
void lowerThisThreadPriority();

// Runs this program again with the command line it was started with (`args`, as main got them;
// Windows takes its own wide command line instead). On Linux the new program replaces this
// process and the call returns only when it could not; on Windows it starts beside this one,
// which then ends. Empty when started, else why not.
std::string startAgain(std::vector<std::string>& args);

}  // namespace tarvo::platform

// How libNYXUICommand and its dump helper nyxdump talk: the helper's name, its arguments,
// the descriptors it inherits and the time limits on both sides.
//
// Invariant: the helper's own time limit is shorter than the library's wait, so that a helper
// which overruns ends by itself before the library has to kill it.
#pragma once

namespace nyxdump {

// File name of the helper, which lies in the same folder as libNYXUICommand.so.
constexpr const char* kHelperFileName = "nyxdump";

// Command line: nyxdump <pid> <tid>. The pid must be the helper's parent: the helper dumps
// the process that started it and no other. The tid is the raising thread, listed first.
//
// Inherited descriptors:
constexpr int kControlFd = 0;  // read side: one byte once the helper may attach; EOF aborts
constexpr int kDumpFd = 3;     // the dump file, open for writing and empty
constexpr int kStatusFd = 4;   // write end: "ok\n" once the dump is complete, else "error: ...\n"

constexpr unsigned kHelperTimeLimitSeconds = 10;  // the helper ends itself after this
constexpr unsigned kLibraryWaitMilliseconds = 15000;  // the library kills the helper after this

}  // namespace nyxdump

#pragma once

#include <chrono>
#include <functional>

// Work that its caller may stop waiting for (a name lookup past its
// deadline, a run report past the reporting budget) runs on a thread that
// the process owns instead of a detached one, so that no thread outlives
// main: main ends with EndBackgroundWork, which joins them.
namespace vanta {

// Starts `work` on a new thread owned by the process. `work` must own
// everything it uses (its caller may be gone when it ends) and must not
// raise. Threads whose work has ended are joined here as new ones start.
void RunInBackground(std::function<void()> work);

// For the end of main: joins every background thread whose work ends within
// `grace` and returns `status`. When one is still blocked after that (a name
// server that never answers), standard output and error are flushed and the
// process ends at once with `status`, without returning: the blocked thread
// ends with the process instead of outliving main into the destruction of
// the program's objects. Threads still owned when the process exits without
// it are joined then, however long that takes.
int EndBackgroundWork(int status, std::chrono::milliseconds grace);

}  // namespace vanta

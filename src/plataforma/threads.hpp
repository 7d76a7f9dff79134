#pragma once
// Threads that nobody waits for: started and left to run, yet never detached.
// The Windows build's threads (winpthreads) lose a detached thread now and
// then, or start it on a freed argument, when it ends while it is being
// detached: a busy PC is enough. A thread here ends by handing itself over
// instead, and the next start joins the threads handed over since.
#include <functional>

namespace plataforma {

// Runs `corpo` on a thread of its own, which must not let anything escape.
// Throws std::system_error, with nothing started, when the system gives no
// thread.
void lancar_thread(std::function<void()> corpo);

}  // namespace plataforma

#pragma once
// Reads that go out several at a time: on a network share each request waits a round trip, and
// requests in flight together wait them at once.
//
// Internal to the dataset layer.
#include <cstddef>
#include <functional>

namespace morvane::data {

// Tasks 0 .. count-1 handed out to `threads` threads (the caller's among them; fewer when the system
// gives no more), each task to one of them. `worker` makes each thread's task runner, so that each
// has buffers of its own. The first failure stops the handing out, and is thrown again as
// morvane::Error once every thread has finished.
void runTasks(size_t count, unsigned threads, const std::function<std::function<void(size_t)>()>& worker);

} // namespace morvane::data

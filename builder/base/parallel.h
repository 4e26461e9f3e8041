// Work spread over the machine's cores. Most of a build's time is hashing,
// and the blocks of the hash tree and the files of the ROM are hashed each
// on their own, so that their digests do not depend on which thread took
// them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane {

/// How many threads to spread work over: one a core, at least one and at
/// most eight (beyond that, memory is the limit, not the cores).
inline size_t workerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, 8);
}

/// How many threads to spread `units` units of work over when a thread is
/// worth starting only for `perThread` of them: at least one, at most
/// workerCount().
inline size_t threadsFor(int64_t units, int64_t perThread) {
  return static_cast<size_t>(std::clamp<int64_t>(units / perThread, 1, static_cast<int64_t>(workerCount())));
}

/// Runs work(0) ... work(n - 1) at the same time: the first on the calling
/// thread, each other on a thread of its own. Returns when all have ended.
/// Work whose thread the system cannot start runs on the calling thread.
/// When any work runs out of memory, std::bad_alloc is thrown again on the
/// calling thread once all have ended.
template <typename F>
void runTogether(size_t n, const F& work) {
  // Memory may run out in any work, as on the calling thread. A thread
  // cannot hand an exception on (leaving its function with one ends the
  // program), so each notes it and the calling thread throws it again for
  // the program's entry, which reports it. Nothing here may leave early
  // while a thread runs: a thread left unjoined ends the program too.
  std::atomic<bool> outOfMemory{false};
  const auto guarded = [&work, &outOfMemory](size_t i) noexcept {
    try {
      work(i);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  std::vector<std::thread> threads;
  std::vector<size_t> unstarted;
  threads.reserve(n);
  unstarted.reserve(n);
  for (size_t i = 1; i < n; ++i) {
    // std::thread has no other way to say that the system cannot start a
    // thread (or allocate its state), and the work can still be done
    // without one.
    try {
      threads.emplace_back([&guarded, i] { guarded(i); });
    } catch (const std::system_error&) {
      unstarted.push_back(i);
    } catch (const std::bad_alloc&) {
      unstarted.push_back(i);
    }
  }
  if (n > 0) guarded(0);
  for (size_t i : unstarted) guarded(i);
  for (std::thread& t : threads) t.join();
  if (outOfMemory) throw std::bad_alloc();
}

/// Where part `i` of `parts` begins when `count` units are cut into parts
/// that differ by at most one unit; part i runs to splitPoint(i + 1).
inline int64_t splitPoint(int64_t count, size_t parts, size_t i) {
  return count / static_cast<int64_t>(parts) * static_cast<int64_t>(i) +
         std::min(count % static_cast<int64_t>(parts), static_cast<int64_t>(i));
}

}  // namespace corvane

#pragma once
// The core's one way to run work on several threads.
//
// A TWorkerPool holds a fixed set of threads; TWorkerPool::Shared() is the
// process's pool with one thread per core, which the pricers and the curve
// engine share, so that work started inside other work (the four prices of
// a curve point, say) does not multiply the threads. Work is handed to a
// pool through a TTaskGroup, whose Wait runs the group's tasks that no
// thread has taken yet on the waiting thread itself: a task may start and
// wait for tasks of its own without ever deadlocking the pool, and with no
// thread to be had everything still runs, one after the other. Cancel
// stays with the work control the tasks poll.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

class TTaskGroup;

class TWorkerPool {
 public:
  // Up to Threads threads: as many as the system gives, possibly none.
  explicit TWorkerPool(unsigned Threads);
  // Joins the threads; every group on the pool must have been waited for.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // The threads running.
  unsigned Threads() const { return static_cast<unsigned>(FThreads.size()); }

  // The shared pool, one thread per core, made on first use.
  static TWorkerPool& Shared();

 private:
  friend class TTaskGroup;
  struct TEntry {
    TTaskGroup* Group;
    size_t Index;
  };

  void Work();
  // Runs the queued task of Entry, which the caller has taken off the
  // queue; Lock is held before and after, not while the task runs.
  void Execute(const TEntry& Entry, std::unique_lock<std::mutex>& Lock);

  std::mutex FMutex;
  std::condition_variable FQueued;    // a task was queued, or the pool closes
  std::condition_variable FFinished;  // a task finished
  std::deque<TEntry> FQueue;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};

// Tasks run on a pool and waited for together. Not itself shared between
// threads: one thread runs and waits.
class TTaskGroup {
 public:
  explicit TTaskGroup(TWorkerPool& Pool = TWorkerPool::Shared());
  // Waits for every task, dropping their failures: the tasks may refer to
  // the caller's objects, which go away after this.
  ~TTaskGroup();
  TTaskGroup(const TTaskGroup&) = delete;
  TTaskGroup& operator=(const TTaskGroup&) = delete;

  // Queues Task. Throws std::bad_alloc when it cannot be queued (it then
  // never runs).
  void Run(std::function<void()> Task);
  // Runs the tasks no thread has taken on this thread, waits for the
  // others, then rethrows the failure of the first task (in the order of
  // Run) that failed. Every task has ended when it returns or throws.
  void Wait();

 private:
  friend class TWorkerPool;
  void WaitAll();

  TWorkerPool& FPool;
  // Under the pool's mutex: the tasks not taken yet, by index, the tasks
  // not finished, and the failures by index.
  std::map<size_t, std::function<void()>> FTasks;
  size_t FRun = 0;
  size_t FUnfinished = 0;
  std::map<size_t, std::exception_ptr> FFailures;
};

}  // namespace korvel

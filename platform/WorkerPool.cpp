/*
 * Runs queued tasks on pool threads and on the thread that waits for them. Run stores a task in
 * its group and queues an entry naming group and index; a pool thread or WaitAll removes the
 * entry, and Execute runs the task unlocked. The pool's mutex guards the queue and the groups'
 * bookkeeping.
 */
#include "platform/WorkerPool.h"

#include <algorithm>

namespace korvel {

TWorkerPool::TWorkerPool(unsigned Threads) {
  try {
    FThreads.reserve(Threads);
    for (unsigned i = 0; i < Threads; ++i) FThreads.emplace_back([this] { Work(); });
  } catch (...) {
    // Fewer threads: the waiting threads do the rest.
  }
}

TWorkerPool::~TWorkerPool() {
  {
    const std::lock_guard lock(FMutex);
    FClosing = true;
  }
  FQueued.notify_all();
  for (std::thread& thread : FThreads) thread.join();
}

TWorkerPool& TWorkerPool::Shared() {
  static TWorkerPool pool(std::max(1u, std::thread::hardware_concurrency()));
  return pool;
}

void TWorkerPool::Work() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FQueued.wait(lock, [this] { return FClosing || !FQueue.empty(); });
    // Closing alone does not end a thread: entries still queued are run first.
    if (FQueue.empty()) return;
    const TEntry entry = FQueue.front();
    FQueue.pop_front();
    Execute(entry, lock);
  }
}

void TWorkerPool::Execute(const TEntry& Entry, std::unique_lock<std::mutex>& Lock) {
  TTaskGroup& group = *Entry.Group;
  const auto found = group.FTasks.find(Entry.Index);
  std::function<void()> task = std::move(found->second);
  group.FTasks.erase(found);
  Lock.unlock();
  std::exception_ptr failure;
  try {
    task();
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever the task holds goes before the group learns that it ended.
  task = nullptr;
  Lock.lock();
  if (failure) group.FFailures.emplace(Entry.Index, failure);
  // Last use of the group: once the lock is released with a count of zero, the waiter may destroy
  // it.
  --group.FUnfinished;
  FFinished.notify_all();
}

TTaskGroup::TTaskGroup(TWorkerPool& Pool) : FPool(Pool) {}

TTaskGroup::~TTaskGroup() {
  WaitAll();
}

void TTaskGroup::Run(std::function<void()> Task) {
  const std::lock_guard lock(FPool.FMutex);
  const size_t index = FRun;
  // Stored before its entry is queued, so that an entry never lacks its task.
  FTasks.emplace(index, std::move(Task));
  try {
    FPool.FQueue.push_back({this, index});
  } catch (...) {
    FTasks.erase(index);
    throw;
  }
  ++FRun;
  ++FUnfinished;
  FPool.FQueued.notify_one();
}

void TTaskGroup::WaitAll() {
  std::unique_lock lock(FPool.FMutex);
  std::deque<TWorkerPool::TEntry>& queue = FPool.FQueue;
  for (;;) {
    // Searched afresh each round, as Execute releases the lock and other threads may change the
    // queue meanwhile.
    const auto mine =
        std::find_if(queue.begin(), queue.end(), [this](const auto& e) { return e.Group == this; });
    if (mine == queue.end()) break;
    const TWorkerPool::TEntry entry = *mine;
    queue.erase(mine);
    FPool.Execute(entry, lock);
  }
  FPool.FFinished.wait(lock, [this] { return FUnfinished == 0; });
}

void TTaskGroup::Wait() {
  WaitAll();
  std::exception_ptr first;
  {
    const std::lock_guard lock(FPool.FMutex);
    // The map is ordered by index: if task 5 fails before task 2, task 2's failure is still the
    // one rethrown.
    if (!FFailures.empty()) first = FFailures.begin()->second;
    FFailures.clear();
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace korvel

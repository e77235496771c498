// The worker pool: every task runs once, the first failure by order comes
// back to the waiting thread, and waits inside tasks never deadlock it.

#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvel {
namespace {

// Pools without a thread (everything on the waiting thread), with one and
// with more threads than tasks at a time.
class WorkerPoolTest : public testing::TestWithParam<unsigned> {};

TEST_P(WorkerPoolTest, RunsEveryTaskOnce) {
  TWorkerPool pool(GetParam());
  std::vector<std::atomic<int>> runs(100);
  TTaskGroup group(pool);
  for (auto& count : runs) group.Run([&count] { ++count; });
  group.Wait();
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
}

TEST_P(WorkerPoolTest, RethrowsTheFirstFailureInOrderOfRun) {
  TWorkerPool pool(GetParam());
  std::atomic<int> ended{0};
  TTaskGroup group(pool);
  // The first task fails last in time; the third, which does not fail,
  // has ended too when Wait throws.
  group.Run([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++ended;
    throw std::runtime_error("first");
  });
  group.Run([&] {
    ++ended;
    throw std::runtime_error("second");
  });
  group.Run([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++ended;
  });
  try {
    group.Wait();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(ended.load(), 3);
  // The failures were handed over: a second wait has none.
  EXPECT_NO_THROW(group.Wait());
}

// Each task waits for tasks of its own, three levels deep, on a pool with
// fewer threads than waiting tasks.
TEST_P(WorkerPoolTest, TasksThatWaitForTasksFinish) {
  TWorkerPool pool(GetParam());
  std::atomic<int> leaves{0};
  const auto spread = [&](auto& self, int depth) -> void {
    if (depth == 0) {
      ++leaves;
      return;
    }
    TTaskGroup group(pool);
    for (int i = 0; i < 3; ++i) group.Run([&self, depth] { self(self, depth - 1); });
    group.Wait();
  };
  spread(spread, 3);
  EXPECT_EQ(leaves.load(), 27);
}

// A group left without Wait (a failure on the caller's side) still waits
// for its tasks, which use the caller's objects.
TEST_P(WorkerPoolTest, AGroupWaitsWhenItGoesAway) {
  TWorkerPool pool(GetParam());
  std::atomic<int> ended{0};
  try {
    TTaskGroup group(pool);
    for (int i = 0; i < 4; ++i)
      group.Run([&ended] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++ended;
      });
    throw std::runtime_error("caller failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ended.load(), 4);
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerPoolTest, testing::Values(0u, 1u, 4u));

TEST(WorkerPool, WithoutThreadsTheWaitingThreadRunsTheTasks) {
  TWorkerPool pool(0);
  EXPECT_EQ(pool.Threads(), 0u);
  std::thread::id ranOn;
  TTaskGroup group(pool);
  group.Run([&ranOn] { ranOn = std::this_thread::get_id(); });
  group.Wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(WorkerPool, TheSharedPoolHasAThreadPerCore) {
  EXPECT_EQ(TWorkerPool::Shared().Threads(), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace korvel

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "host_app/state.hpp"

namespace host_app {
namespace {

using namespace std::chrono_literals;

// A gate the tasks of one test wait at; the bounded wait only keeps a broken runtime from
// hanging the test run.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;

  // True once `count` tasks have arrived, all waiting at the same time.
  bool arrive_and_wait_for(int count) {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    return changed.wait_for(lock, 10s, [&] { return arrived >= count; });
  }
  bool wait_until_arrived(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return arrived >= count; });
  }
};

TEST(AsyncRuntime, BlockingTasksNeverWaitForEachOther) {
  AsyncRuntime runtime(2);
  Gate gate;
  constexpr int kTasks = 5;  // more than the workers it starts with
  std::atomic<int> all_met{0};
  for (int i = 0; i < kTasks; ++i)
    runtime.spawn([&] { all_met += gate.arrive_and_wait_for(kTasks); });
  EXPECT_TRUE(gate.wait_until_arrived(kTasks)) << "only " << gate.arrived << " tasks started";
  runtime.shutdown();
  EXPECT_EQ(all_met, kTasks);
}

TEST(AsyncRuntime, TasksAfterShutdownAreDroppedAtOnce) {
  AsyncRuntime runtime(1);
  Gate gate;
  runtime.spawn([&] { gate.arrive_and_wait_for(1); });
  ASSERT_TRUE(gate.wait_until_arrived(1));
  runtime.shutdown();

  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> alive = witness;
  bool ran = false;
  runtime.spawn([&ran, witness = std::move(witness)] { ran = true; });
  EXPECT_TRUE(alive.expired()) << "a task outlived a runtime that had stopped";
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace host_app

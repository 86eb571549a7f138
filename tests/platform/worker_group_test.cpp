// Worker groups: every part of a step runs once, step after step, on the
// group's threads; and the CPU count that sizes them follows the CPU mask.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/worker_group.h"
#include "platform/core/worker_pool.h"

using platform::WorkerGroup;

TEST(WorkerGroup, RunsEachStepOnceOnEveryWorkerBeforeTheNext) {
  for (int size : {1, 2, 5}) {
    WorkerGroup workers(size);
    EXPECT_EQ(workers.size(), size);
    std::vector<int> runs(static_cast<size_t>(size), 0);
    std::atomic<int> finished{0};
    for (int step = 0; step < 200; ++step) {
      workers.Run([&](int i) {
        // The previous step is complete on every worker when this one starts.
        EXPECT_EQ(runs[static_cast<size_t>(i)], step);
        ++runs[static_cast<size_t>(i)];
        finished.fetch_add(1);
      });
      EXPECT_EQ(finished.load(), (step + 1) * size);
    }
  }
}

TEST(WorkerGroup, AGroupOfOneRunsOnTheCallersThread) {
  WorkerGroup workers(1);
  std::thread::id ran_on;
  workers.Run([&](int) { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(WorkerGroup, PartsRunOnTheGroupsThreadsAndTogether) {
  WorkerGroup four(4);
  std::set<std::thread::id> threads;
  std::mutex lock;
  // Each part waits until all four have begun: they can only all finish if
  // they run at the same time, on four threads.
  std::atomic<int> begun{0};
  four.Run([&](int) {
    {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
    }
    begun.fetch_add(1);
    while (begun.load() < 4) std::this_thread::yield();
  });
  EXPECT_EQ(threads.size(), 4u);
}

TEST(WorkerGroup, TheUsableCpuCountFollowsTheCpuMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::UsableCpuCount(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(platform::UsableCpuCount(), CPU_COUNT(&before));
}

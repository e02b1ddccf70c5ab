/*
 * Checks posting tasks to the UI and IO thread ids. With no runner, posts fail and tasks are
 * released unrun. The IO thread started by `cefstandin::StartIoThread` runs tasks one at a time,
 * in order, on its own thread, and `StopIoThread` drains it before it ends. An installed
 * `DedicatedThreadRunner` serves UI tasks. The fixture's teardown stops IO and removes the UI
 * runner, so each test starts with no runners.
 */
#include "cef/task.h"
#include "cef/taskrunners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Counts how often it runs and how often it is destroyed, so tests can tell a task that ran from
// one that was only released.
class CountedTask : public CefTask {
 public:
  CountedTask(std::atomic<int>* ran, std::atomic<int>* destroyed) : ran_(ran), destroyed_(destroyed) {}
  void Execute() override { ++*ran_; }

 private:
  ~CountedTask() override { ++*destroyed_; }
  std::atomic<int>* ran_;
  std::atomic<int>* destroyed_;
  IMPLEMENT_REFCOUNTING(CountedTask);
};

// Each test starts without runners and leaves none behind.
class TaskPosting : public testing::Test {
 protected:
  void TearDown() override {
    // IO is stopped before the UI runner is removed.
    cefstandin::StopIoThread();
    cefstandin::SetTaskRunner(TID_UI, nullptr);
  }
};

TEST_F(TaskPosting, WithoutARunnerNothingRunsAndTheTaskIsReleased) {
  std::atomic<int> ran{0}, destroyed{0};
  // Without runners a post reports false, and the refused task is still released: destroyed
  // reaches 2 and ran stays 0. A null task is refused too.
  EXPECT_FALSE(CefPostTask(TID_UI, new CountedTask(&ran, &destroyed)));
  EXPECT_FALSE(CefPostTask(TID_IO, new CountedTask(&ran, &destroyed)));
  EXPECT_FALSE(CefPostTask(TID_IO, nullptr));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  EXPECT_FALSE(CefCurrentlyOn(TID_IO));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(destroyed, 2);
}

TEST_F(TaskPosting, IoTasksRunOneAtATimeInOrderOnOneThread) {
  cefstandin::StartIoThread();
  cefstandin::StartIoThread();  // a second start keeps the running thread
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  // Set on entry and cleared on exit; finding it already set means two tasks ran at once.
  std::atomic<bool> inside{false};
  bool overlapped = false;
  bool onIo = true;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(CefPostTask(TID_IO, CefCreateClosureTask([&, i] {
      if (inside.exchange(true)) overlapped = true;
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      // Every task must see itself on IO and not on UI.
      onIo = onIo && CefCurrentlyOn(TID_IO) && !CefCurrentlyOn(TID_UI);
      inside = false;
    })));
  }
  EXPECT_FALSE(CefCurrentlyOn(TID_IO));
  cefstandin::StopIoThread();  // runs what was posted, then ends
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(onIo);
  // All 200 tasks ran on one thread, and that thread is not the test's own.
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  // Once stopped, the IO thread takes no new tasks.
  EXPECT_FALSE(CefPostTask(TID_IO, CefCreateClosureTask([] {})));
}

TEST_F(TaskPosting, InstalledUiRunnerServesUiTasksAndTellsItsThread) {
  auto ui = std::make_shared<cefstandin::DedicatedThreadRunner>("ui-for-test");
  cefstandin::SetTaskRunner(TID_UI, ui);
  cefstandin::StartIoThread();
  // A UI task hands work to the IO thread, which answers on the UI thread: the usual hop.
  std::promise<bool> answer;
  ASSERT_TRUE(CefPostTask(TID_UI, CefCreateClosureTask([&] {
    bool onUi = CefCurrentlyOn(TID_UI);
    // onUi is captured by value, because the UI task's locals are gone by the time the IO task
    // runs.
    CefPostTask(TID_IO, CefCreateClosureTask([&, onUi] {
      bool onIo = CefCurrentlyOn(TID_IO);
      CefPostTask(TID_UI, CefCreateClosureTask([&, onUi, onIo] { answer.set_value(onUi && onIo && CefCurrentlyOn(TID_UI)); }));
    }));
  })));
  // Blocks until the third hop answers, which needs both runners working.
  EXPECT_TRUE(answer.get_future().get());
}

TEST_F(TaskPosting, StoppedRunnerRefusesAndReleasesNewTasks) {
  auto runner = std::make_shared<cefstandin::DedicatedThreadRunner>("stopping");
  std::atomic<int> ran{0}, destroyed{0};
  EXPECT_TRUE(runner->PostTask(new CountedTask(&ran, &destroyed)));
  // Stop runs the task posted before it (ran becomes 1) before it returns.
  runner->Stop();
  EXPECT_EQ(ran, 1);
  // A post after Stop is refused, and the task is released unrun, so both tasks count as
  // destroyed.
  EXPECT_FALSE(runner->PostTask(new CountedTask(&ran, &destroyed)));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(destroyed, 2);
}

TEST_F(TaskPosting, AFailingTaskDoesNotStopTheThread) {
  cefstandin::StartIoThread();
  std::promise<void> later;
  // The second task can only run if the thread survives the exception from the first; otherwise
  // the wait below never ends.
  CefPostTask(TID_IO, CefCreateClosureTask([] { throw std::runtime_error("broken task"); }));
  CefPostTask(TID_IO, CefCreateClosureTask([&] { later.set_value(); }));
  later.get_future().get();
}

TEST_F(TaskPosting, ARunnerDroppedByItsOwnTaskEndsCleanly) {
  auto runner = std::make_shared<cefstandin::DedicatedThreadRunner>("self-drop");
  cefstandin::SetTaskRunner(TID_UI, runner);
  std::promise<void> done;
  runner->PostTask(CefCreateClosureTask([&] {
    // The task removes its own runner from the registry while it runs on that runner's thread.
    cefstandin::SetTaskRunner(TID_UI, nullptr);
    done.set_value();
  }));
  runner.reset();  // the registry or the task now holds the last reference
  done.get_future().get();
}

}  // namespace

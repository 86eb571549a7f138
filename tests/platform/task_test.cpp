// Frame tasks on the virtual clock: when each wait resumes, nesting, and
// tasks dying with their owner.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

using platform::GameObject;
using platform::Task;
using testing_support::TestEngine;

namespace {

// Starts coroutine tasks on a component and moves the engine's clock by hand, with Step, RunFrames
// and RunFor, to check when each wait resumes. The component is only an owner: its tasks end with
// it, whether it is destroyed directly or by a scene load. The small tasks below write to a Trace
// through a pointer, since they go on after the call that made them has returned. The order of its
// events shows when code ran, and its guard flag shows that a task's local objects were destroyed.
class Host : public platform::ComponentBase<Host> {};

struct Trace {
  std::vector<std::string> events;
  bool guard_ran = false;
};

// Lives in a coroutine as a local object, so its destructor runs when the task finishes and also
// when a waiting task is destroyed. With guard_ran set and no "done" event, the task was ended and
// not merely left waiting.
struct Guard {
  Trace* trace;
  ~Guard() { trace->guard_ran = true; }
};

// Waits once per frame asked for: with 2 it marks during the second Step. With 0 it would never
// wait and would mark inside StartTask.
Task WaitFramesThenMark(Trace* trace, int frames) {
  for (int i = 0; i < frames; ++i) co_await platform::NextFrame();
  trace->events.push_back("done");
}

Task WaitSecondsThenMark(Trace* trace, float seconds) {
  Guard guard{trace};
  co_await platform::WaitForSeconds{seconds};
  trace->events.push_back("done");
}

Task Inner(Trace* trace) {
  trace->events.push_back("inner begins");
  co_await platform::NextFrame();
  trace->events.push_back("inner ends");
}

Task Outer(Trace* trace) {
  trace->events.push_back("outer begins");
  // The inner task starts at once, inside this call. When it ends, the outer one goes on in the
  // same frame, with no extra frame between them.
  co_await Inner(trace);
  trace->events.push_back("outer ends");
}

Task Throws() {
  // Waiting first makes the throw happen when a frame resumes the task, not inside StartTask.
  co_await platform::NextFrame();
  throw std::runtime_error("boom");
}

Task ThrowsAnInt() {
  co_await platform::NextFrame();
  // An int carries no message, so whoever catches it has to supply a text of its own.
  throw 7;
}

Task StopsItself(Host* host, Trace* trace) {
  Guard guard{trace};
  co_await platform::NextFrame();
  // The task is running while it is stopped, so its code carries on to the next co_await, where it
  // ends and its guard runs.
  host->StopAllTasks();
  trace->events.push_back("still running until the next wait");
  co_await platform::NextFrame();
  trace->events.push_back("never");
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    // The host belongs to the loaded scene, so loading another one destroys it; a test whose task
    // must outlive a load needs a different owner.
    host = engine->CreateObject("host")->AddComponent<Host>();
  }
  TestEngine engine;
  Host* host = nullptr;
  Trace trace;
};

TEST_F(TaskTest, ATaskRunsAtOnceToItsFirstWaitAndNextFrameResumesOneFrameLater) {
  host->StartTask(WaitFramesThenMark(&trace, 2));
  EXPECT_TRUE(trace.events.empty());
  engine->Step();
  EXPECT_TRUE(trace.events.empty());
  engine->Step();
  EXPECT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(host->taskCount(), 0u);
}

TEST_F(TaskTest, WaitForSecondsFollowsScaledGameTime) {
  host->StartTask(WaitSecondsThenMark(&trace, 1.0f));
  engine->time().set_timeScale(0.5f);
  engine->RunFor(1.9);  // 0.95 s of game time
  EXPECT_TRUE(trace.events.empty());
  // Brings game time to (1.9 + 0.2) * 0.5 = 1.05 s, just past the wait of 1 s.
  engine->RunFor(0.2);
  EXPECT_EQ(trace.events.size(), 1u);
}

TEST_F(TaskTest, EndOfFrameResumesInTheSameFrameAfterTheUpdates) {
  struct Recorder : platform::ComponentBase<Recorder> {
    Trace* trace = nullptr;
    void Update() override { trace->events.push_back("update"); }
  };
  auto* recorder = engine->CreateObject("r")->AddComponent<Recorder>();
  recorder->trace = &trace;
  engine->Step();  // start the recorder
  // Drops the update of the starting frame, so that the trace holds one frame only.
  trace.events.clear();
  // A static function with pointer parameters keeps all it needs in the coroutine itself. A
  // capturing lambda used as a coroutine would look for its captures in the lambda object, which
  // may be gone by the time the task resumes.
  struct Local {
    static Task Run(Trace* t) {
      co_await platform::EndOfFrame();
      t->events.push_back("end of frame");
    }
  };
  host->StartTask(Local::Run(&trace));
  engine->Step();
  EXPECT_EQ(trace.events, (std::vector<std::string>{"update", "end of frame"}));
}

TEST_F(TaskTest, WaitUntilResumesOnceTheConditionHolds) {
  bool flag = false;
  struct Local {
    static Task Run(Trace* t, bool* f) {
      // The condition reads the flag through a pointer each time it is checked, so it sees the
      // change the test makes between frames.
      co_await platform::WaitUntil{[f] { return *f; }};
      t->events.push_back("done");
    }
  };
  host->StartTask(Local::Run(&trace, &flag));
  engine->RunFrames(3);
  EXPECT_TRUE(trace.events.empty());
  flag = true;
  engine->Step();
  EXPECT_EQ(trace.events.size(), 1u);
}

TEST_F(TaskTest, ANestedTaskRunsInsideItsParent) {
  host->StartTask(Outer(&trace));
  EXPECT_EQ(trace.events, (std::vector<std::string>{"outer begins", "inner begins"}));
  engine->Step();
  EXPECT_EQ(trace.events, (std::vector<std::string>{"outer begins", "inner begins", "inner ends",
                                                    "outer ends"}));
}

TEST_F(TaskTest, ATaskEndsNeverResumedWhenItsOwnerIsDestroyed) {
  host->StartTask(WaitSecondsThenMark(&trace, 0.5f));
  engine->Destroy(&host->gameObject());
  engine->Step();
  EXPECT_TRUE(trace.guard_ran);  // its scope guard ran when it was destroyed
  // Runs past the 0.5 s of the wait, to show that nothing tries to resume the destroyed task.
  engine->RunFor(1.0);
  EXPECT_TRUE(trace.events.empty());
}

TEST_F(TaskTest, AnOwnerDestroyedByASceneLoadTakesItsTasksAlong) {
  host->StartTask(WaitSecondsThenMark(&trace, 0.5f));
  testing_support::RegisterEmptyScene(*engine, "B");
  engine->scenes().LoadScene("B");
  engine->RunFor(1.0);
  EXPECT_TRUE(trace.events.empty());
  EXPECT_TRUE(trace.guard_ran);
}

TEST_F(TaskTest, StoppingItsOwnTasksEndsARunningTaskAtItsNextWait) {
  host->StartTask(StopsItself(host, &trace));
  engine->RunFrames(3);
  EXPECT_EQ(trace.events, (std::vector<std::string>{"still running until the next wait"}));
  EXPECT_TRUE(trace.guard_ran);
  EXPECT_EQ(host->taskCount(), 0u);
}

TEST_F(TaskTest, AStoppedHandleNoLongerRuns) {
  platform::TaskHandle handle = host->StartTask(WaitSecondsThenMark(&trace, 0.2f));
  EXPECT_TRUE(handle.running());
  handle.Stop();
  EXPECT_FALSE(handle.running());
  engine->RunFor(0.5);
  EXPECT_TRUE(trace.events.empty());
}

TEST_F(TaskTest, ADelayedCallRunsOnceAfterItsTime) {
  int calls = 0;
  host->Invoke([&calls] { ++calls; }, 1.0f);
  engine->RunFor(0.95);
  EXPECT_EQ(calls, 0);
  // Reaches 2.95 s in all, long enough for a repeating call to have run a second time.
  engine->RunFor(2.0);
  EXPECT_EQ(calls, 1);
}

TEST_F(TaskTest, AFailingTaskIsLoggedAndEnds) {
  host->StartTask(Throws());
  engine->RunFrames(2);
  EXPECT_TRUE(engine.Logged(platform::LogType::Exception, "boom"));
  EXPECT_EQ(host->taskCount(), 0u);
}

TEST_F(TaskTest, AFailingTasksLogLineNamesItsOwner) {
  host->StartTask(Throws());
  engine->RunFrames(2);
  // The line is made of the owner's type, its object's name and the exception's message.
  EXPECT_TRUE(engine.Logged(platform::LogType::Exception,
                            "Frame task of (anonymous namespace)::Host on \"host\" failed: boom"));
}

// Takes the body by value and moves it into Guarded, which then owns it. "goes on" can only be
// recorded if the throw ended at the callback and did not reach this task.
Task MarksAfterGuarded(Trace* trace, Task body) {
  co_await platform::Guarded(std::move(body), [trace](std::string error) {
    trace->events.push_back("failure: " + error);
  });
  trace->events.push_back("goes on");
}

TEST_F(TaskTest, AGuardedTaskTurnsAThrowIntoItsFailureCallbackAndGoesOn) {
  struct Case {
    const char* what;
    // Kept as a function because a Task is a single run of a coroutine; each case makes its own
    // just before it is started.
    std::function<Task()> body;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"a throw after a wait", [] { return Throws(); }, {"failure: boom", "goes on"}},
      {"no throw", [this] { return WaitFramesThenMark(&trace, 1); }, {"done", "goes on"}},
      {"something that is not an exception", [] { return ThrowsAnInt(); },
       {"failure: an unknown error", "goes on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace.events.clear();
    host->StartTask(MarksAfterGuarded(&trace, c.body()));
    engine->RunFrames(3);
    EXPECT_EQ(trace.events, c.events);
    EXPECT_EQ(host->taskCount(), 0u);
  }
  // Covers all the cases together: a failure handed to the callback is not logged as a failed task
  // as well.
  EXPECT_FALSE(engine.Logged(platform::LogType::Exception, "failed"));
}

TEST_F(TaskTest, AsyncSceneLoadsCompleteNoEarlierThanTheNextFrame) {
  testing_support::RegisterEmptyScene(*engine, "B");
  int completions = 0;
  auto op = engine->scenes().LoadSceneAsync("B");
  op->OnCompleted([&](platform::AsyncOperation&) { ++completions; });
  EXPECT_FALSE(op->isDone());
  engine->Step();  // the frame that was current when the load was asked for
  // The load completes by the end of this frame, the first after the one it was asked for in.
  engine->Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(engine->scenes().activeSceneName(), "B");
}

TEST_F(TaskTest, AnAsyncLoadAskedForInsideAFrameCompletesAtTheEndOfTheNextOne) {
  testing_support::RegisterEmptyScene(*engine, "B");
  std::shared_ptr<platform::AsyncOperation> op;
  struct Local {
    static Task Run(platform::Engine* e, std::shared_ptr<platform::AsyncOperation>* out) {
      co_await platform::NextFrame();
      *out = e->scenes().LoadSceneAsync("B");
    }
  };
  host->StartTask(Local::Run(&engine.engine(), &op));
  engine->Step();
  ASSERT_TRUE(op);
  // The frame that asked for the load has ended, and the old scene is still the active one; the
  // switch waits for the next frame.
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(engine->scenes().activeSceneName(), "A");
  engine->Step();
  EXPECT_TRUE(op->isDone());
}

TEST_F(TaskTest, ATaskCanWaitForASceneLoad) {
  testing_support::RegisterEmptyScene(*engine, "B");
  GameObject* keeper = engine->CreateObject("keeper");
  // Without this the load would destroy the keeper together with the old scene, and its waiting
  // task would end before it could record the new scene's name.
  engine->DontDestroyOnLoad(keeper);
  auto* persistent_host = keeper->AddComponent<Host>();
  struct Local {
    static Task Run(platform::Engine* e, Trace* t) {
      co_await platform::WaitForLoad(e->scenes().LoadSceneAsync("B"));
      t->events.push_back(e->scenes().activeSceneName());
    }
  };
  persistent_host->StartTask(Local::Run(&engine.engine(), &trace));
  engine->RunFrames(3);
  EXPECT_EQ(trace.events, (std::vector<std::string>{"B"}));
}

TEST_F(TaskTest, LoadingAnUnknownSceneIsLoggedAndFinishesTheOperation) {
  auto op = engine->scenes().LoadSceneAsync("NoSuchScene");
  engine->RunFrames(2);
  // A failed load still counts as done, so code waiting for it is not left hanging; succeeded
  // tells the two outcomes apart, and the old scene stays active.
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(op->succeeded());
  EXPECT_EQ(engine->scenes().activeSceneName(), "A");
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "NoSuchScene"));
}

}  // namespace

// Shared helpers for tests: a temporary folder, an engine on the virtual
// clock with a captured log, empty scenes, and bounded waits for the network
// and for other threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/resource/mesh.h"

namespace platform {
class GlRenderer;
class WebClient;
class WebRequest;
}  // namespace platform

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A helper program run with its standard output on a pipe, for tests that
// kill it part-way; it is killed and reaped when it goes out of scope.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return pid_ > 0; }
  // The read end of the program's standard output.
  int output() const { return out_; }
  // Kills the program at once and returns its wait status.
  int Kill();

 private:
  int pid_ = -1;
  int out_ = -1;
};

struct LogLine {
  platform::LogType type;
  std::string text;
};

// An engine with a fresh data folder, the virtual clock at 60 frames per
// second and the log kept in memory.
class TestEngine {
 public:
  explicit TestEngine(platform::Settings settings = {});
  ~TestEngine();

  platform::Engine& operator*() { return *engine_; }
  platform::Engine* operator->() { return engine_.get(); }
  platform::Engine& engine() { return *engine_; }
  const std::filesystem::path& dataDir() const { return dir_.path(); }

  const std::vector<LogLine>& log() const { return log_; }
  bool Logged(const std::string& fragment) const;
  bool Logged(platform::LogType type, const std::string& fragment) const;
  // Steps frames until `condition` holds (at most `max_frames`); returns it.
  template <class F>
  bool StepUntil(F condition, int max_frames = 10000) {
    for (int i = 0; i < max_frames && !condition(); ++i) engine_->Step();
    return condition();
  }

 private:
  TempDir dir_;
  std::unique_ptr<platform::Engine> engine_;
  std::vector<LogLine> log_;
};

// A scene with nothing in it, for tests that make their objects by hand.
void RegisterEmptyScene(platform::Engine& engine, const std::string& name);
// Registers the empty scene `name` and loads it at once.
void LoadEmptyScene(platform::Engine& engine, const std::string& name = "A");

// Gives `engine` a GL renderer that draws off-screen; null (with `error`)
// when this machine has no such GL.
platform::GlRenderer* DrawOffScreen(platform::Engine& engine, std::string& error);

// The world-space box around every mesh under `object`, skinned ones as posed.
platform::Bounds WorldBounds(const platform::GameObject& object);

// One frame, then a short wait for the network.
void StepAndPollNetwork(platform::Engine& engine);

// Steps the engine, letting the network move between frames, until `done`
// holds or `seconds` of real time have passed; returns done(). For tests
// against servers on 127.0.0.1 (the engine's clock stays virtual).
template <class F>
bool RunUntil(platform::Engine& engine, F done, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) StepAndPollNetwork(engine);
  return done();
}

// Sends a request on a client of its own and polls it until it is done, for
// at most `seconds` of real time; returns whether it is done.
bool SendAndPoll(platform::WebClient& client, const std::shared_ptr<platform::WebRequest>& request,
                 double seconds = 10);

// Waits, for at most `seconds` of real time, for something that another
// thread or process does (a server noticing a closed connection).
template <class F>
bool WaitFor(F done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

}  // namespace testing_support

/*
 * Gives tests temporary folders, child processes, an engine with a captured log, and helpers for
 * scenes, network waits, mesh bounds and off-screen drawing. TestEngine places its data in its own
 * TempDir and copies log messages into log_, which the Logged() overloads search. The engine's
 * clock is virtual, while SendAndPoll() measures its limit in real time.
 */
#include "test_support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/net/web_client.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/skinning.h"

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp fills in the XXXXXX in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "sculptora-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : pattern;
}

// The error_code form reports failure without throwing, which matters in a destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  // Built before the fork, so the child has only descriptors to arrange before it calls execv. The
  // pointers refer to argv's strings, and the closing null marks the end of the list.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_ends[2];
  if (argv.empty() || pipe(pipe_ends) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the parent; started() is still true in that case, and the status 127 shows up when the child
    // is reaped.
    _exit(127);
  }
  // With the parent's copy of the write end closed, a reader of output() sees end of file once the
  // program has gone.
  close(pipe_ends[1]);
  if (pid_ < 0) {
    close(pipe_ends[0]);
    return;
  }
  out_ = pipe_ends[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Kill();
  if (out_ >= 0) close(out_);
}

int ChildProcess::Kill() {
  int status = 0;
  if (pid_ <= 0) return status;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  // Once reaped, the number may be given to another process. Clearing it keeps the destructor from
  // signalling that one and makes a second Kill() return 0.
  pid_ = -1;
  return status;
}

TestEngine::TestEngine(platform::Settings settings) {
  platform::EngineOptions options;
  options.data_dir = dir_.path() / "data";
  options.streaming_assets_dir = dir_.path() / "streaming";
  std::filesystem::create_directories(options.streaming_assets_dir);
  options.settings = std::move(settings);
  options.clock = platform::FrameClock::Mode::kVirtual;
  options.log_to_stderr = false;
  engine_ = std::make_unique<platform::Engine>(std::move(options));
  engine_->log().Subscribe([this](const std::string& message, const std::string&,
                                  platform::LogType type) { log_.push_back({type, message}); });
}

// Members are destroyed in reverse order, so log_ would go before engine_. Resetting the engine
// first keeps its log subscriber from writing into a destroyed vector while it shuts down.
TestEngine::~TestEngine() { engine_.reset(); }

bool TestEngine::Logged(const std::string& fragment) const {
  for (const auto& l : log_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool TestEngine::Logged(platform::LogType type, const std::string& fragment) const {
  for (const auto& l : log_)
    if (l.type == type && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

void RegisterEmptyScene(platform::Engine& engine, const std::string& name) {
  engine.scenes().Register(name, [](platform::Engine&) {});
}

void LoadEmptyScene(platform::Engine& engine, const std::string& name) {
  RegisterEmptyScene(engine, name);
  engine.scenes().LoadSceneNow(name);
}

void StepAndPollNetwork(platform::Engine& engine) {
  engine.Step();
  engine.web().Poll(2);
}

bool SendAndPoll(platform::WebClient& client, const std::shared_ptr<platform::WebRequest>& request,
                 double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  client.Send(request);
  while (!request->isDone() && std::chrono::steady_clock::now() < end) client.Poll(5);
  return request->isDone();
}

platform::Bounds WorldBounds(const platform::GameObject& object) {
  // The first point sets both corners, so the box holds nothing but mesh points: x values of 2 and
  // 5 give 2 to 5. Without any points the default Bounds is returned.
  bool any = false;
  platform::Bounds b;
  for (auto* r : object.GetComponentsInChildren<platform::MeshRenderer>()) {
    const platform::Mat4 world = r->transform().localToWorldMatrix();
    for (const platform::Vec3& local : platform::SkinnedPositions(*r)) {
      platform::Vec3 p = platform::Vec3(world * platform::Vec4(local, 1));
      b.min = any ? glm::min(b.min, p) : p;
      b.max = any ? glm::max(b.max, p) : p;
      any = true;
    }
  }
  return b;
}

platform::GlRenderer* DrawOffScreen(platform::Engine& engine, std::string& error) {
  auto context = platform::HeadlessGlContext::Create(error);
  auto renderer = context ? platform::GlRenderer::Create(std::move(context), engine, error) : nullptr;
  // The plain pointer is taken before ownership moves to the engine, and stays null if creating
  // the context or renderer failed.
  platform::GlRenderer* drawn = renderer.get();
  if (renderer) engine.SetRenderer(std::move(renderer));
  return drawn;
}

}  // namespace testing_support

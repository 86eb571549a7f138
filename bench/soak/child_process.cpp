/*
 * Runs a program and collects its standard output through a pipe. The parent keeps the read end
 * non-blocking, so output can be polled while the program runs; waiting for the end switches it to
 * blocking. Both ways of ending go through one reap, which clears the pid, so ending twice does
 * nothing.
 */
#include "bench/soak/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sculptora::soak {

Child::Child(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int ends[2];
  if (argv.empty() || pipe(ends) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execv(args[0], args.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  // With this write end still open, the parent's read would never see the end of the output.
  close(ends[1]);
  if (pid_ < 0) {
    close(ends[0]);
    return;
  }
  out_ = ends[0];
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
}

Child::~Child() {
  if (pid_ > 0) Kill();
  if (out_ >= 0) close(out_);
}

const std::string& Child::ReadAvailable() {
  char buf[4096];
  for (ssize_t n; out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0;)
    output_.append(buf, static_cast<size_t>(n));
  return output_;
}

int Child::Reap() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  ReadAvailable();
  return status;
}

int Child::Wait() {
  if (pid_ <= 0) return 0;
  // Drain the pipe while waiting, so a chatty program never blocks on it.
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) & ~O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) output_.append(buf, static_cast<size_t>(n));
  return Reap();
}

int Child::Kill() {
  if (pid_ <= 0) return 0;
  kill(pid_, SIGKILL);
  return Reap();
}

bool Crashed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL; }

}  // namespace sculptora::soak

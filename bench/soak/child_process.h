// A program started with its standard output on a pipe, ended by a kill or
// by itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sculptora::soak {

class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // What the program has written so far, without waiting for more.
  const std::string& ReadAvailable();
  // Waits for the end (reading all output); returns the wait status.
  int Wait();
  // Kills at once and reaps; returns the wait status.
  int Kill();
  const std::string& output() const { return output_; }

 private:
  int Reap();

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// Whether a wait status is a crash (a signal the program did not get from us).
bool Crashed(int status);

}  // namespace sculptora::soak

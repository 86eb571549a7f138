/*
 * Takes the program from its arguments to a running app: it parses the options, locks the data
 * folder, builds the engine, attaches the display and hands over to RunApp, whose result becomes
 * the exit status. A step that fails prints its reason to stderr and ends the run with a nonzero
 * status, so each step can rely on the ones before it.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/core/files.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = sculptora::ParseAppOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "sculptora: %s\n%s", error.c_str(), sculptora::AppUsage());
    return sculptora::kExitUsage;
  }
  if (options->show_help) {
    std::fputs(sculptora::AppUsage(), stdout);
    return sculptora::kExitOk;
  }
  // Before anything reads or writes the folder: two runs on one folder
  // would each take the other's preferences for their own.
  platform::DataFolderLock folder_lock(options->data_dir);
  if (folder_lock.status() != platform::DataFolderLock::Status::kHeld) {
    std::fprintf(stderr, "sculptora: %s\n", folder_lock.error().c_str());
    return folder_lock.status() == platform::DataFolderLock::Status::kInUse
               ? sculptora::kExitDataFolderInUse
               : sculptora::kExitFailure;
  }
  // The lock is declared before the engine and so destroyed after it: the folder stays held while
  // the engine is torn down.
  auto engine = sculptora::CreateApp(*options, error);
  if (!engine) {
    std::fprintf(stderr, "sculptora: %s\n", error.c_str());
    return sculptora::kExitFailure;
  }
  if (!sculptora::AttachDisplay(*engine, *options, error)) {
    std::fprintf(stderr, "sculptora: %s\n", error.c_str());
    return sculptora::kExitFailure;
  }
  return sculptora::RunApp(*engine, *options);
}

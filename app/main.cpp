#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = sculptora::ParseAppOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "sculptora: %s\n%s", error.c_str(), sculptora::AppUsage());
    return 2;
  }
  if (options->show_help) {
    std::fputs(sculptora::AppUsage(), stdout);
    return 0;
  }
  auto engine = sculptora::CreateApp(*options, error);
  if (!engine) {
    std::fprintf(stderr, "sculptora: %s\n", error.c_str());
    return 1;
  }
  if (!sculptora::AttachDisplay(*engine, *options, error)) {
    std::fprintf(stderr, "sculptora: %s\n", error.c_str());
    return 1;
  }
  return sculptora::RunApp(*engine, *options);
}

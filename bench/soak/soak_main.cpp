// sculptora-soak: the app's storage and network under abuse, with figures.
// Run by scripts/soak.sh; not part of the tests.
//
//   sculptora-soak MINUTES WRITER   kills the preference writer 100 times per
//                                   minute asked, then runs every hostile
//                                   case against the real client, round
//                                   after round until the minutes are up;
//                                   prints the tables (the worst of each
//                                   case); exit status 1 if any figure is
//                                   out of bounds
//   sculptora-soak --client USE TARGET [CA]   one request (a child process)
//   sculptora-soak --parse USE FILE           the cost of reading an answer
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/soak/child_process.h"
#include "bench/soak/hostile_server.h"
#include "bench/soak/kill_soak.h"
#include "bench/soak/soak_client.h"

namespace fs = std::filesystem;
using namespace sculptora::soak;

namespace {

constexpr double kMB = 1024.0 * 1024.0;
// Room for what every request holds whatever its answer: libcurl's 512 KB
// receive buffer, the connection, TLS state with the system's authorities.
constexpr double kClientBuffersMB = 3;
// The client's limits at their defaults (docs/settings.md).
constexpr double kSignInLimitMB = 32, kDevicesLimitMB = 1, kContentLimitMB = 512;
// The two time limits are in seconds; the grace is what a content download gets on top of the time
// its bytes earn.
constexpr double kRequestSeconds = 60, kLowSpeedSeconds = 15, kGraceSeconds = 30;
// Bytes per second: 16 << 10 is 16384.
constexpr double kMinAverage = 16 << 10;
constexpr double kExpansionFloorMB = 32;

// These words go to the child as its USE argument and into the table. They must match what
// RunClient and RunParse compare against, because both treat an unknown word as their last branch.
const char* UseName(Use use) {
  switch (use) {
    case Use::kSignIn: return "sign-in";
    case Use::kDevices: return "devices";
    case Use::kContent: return "content";
  }
  return "";
}

// One use against one hostile behaviour. The first group of fields is overwritten in each round,
// the second gathers over the whole soak.
struct Case {
  Use use;
  std::string name;
  // This round.
  std::unique_ptr<Child> child;
  // Null means not collected yet in this round; Collect always leaves an object here.
  nlohmann::json result;
  int status = 0;
  double peak_mb = 0;
  // Over all rounds: the worst seen.
  int rounds = 0, failed_rounds = 0, crashes = 0;
  // worst_seconds and limit_then belong to the same round, because the limit of a content case
  // changes with the bytes received.
  double worst_seconds = 0, limit_then = 0, worst_peak_mb = 0, bound = 0;
  std::string shown;
};

// The link leads to the running program itself, so children start from the same binary whatever
// the working directory or argv[0].
std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

// Sign-in and content name their case in the address. A devices child gets only a port and the
// authority file, so its case must be set on the server before the launch.
std::unique_ptr<Child> Launch(const Case& c, const HostileServer& server) {
  std::vector<std::string> argv = {Self(), "--client", UseName(c.use)};
  switch (c.use) {
    case Use::kSignIn: argv.push_back(server.httpBase() + "/case/" + c.name); break;
    case Use::kDevices:
      argv.push_back(std::to_string(server.httpsPort()));
      argv.push_back(server.caFile());
      break;
    case Use::kContent: argv.push_back(server.httpBase() + "/case/" + c.name); break;
  }
  return std::make_unique<Child>(argv);
}

// Waits for the child and reads its line. The child measures its own time, so collecting it late
// does not lengthen the figure.
void Collect(Case& c) {
  c.status = c.child->Wait();
  std::string out = c.child->output();
  c.result = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
  // A child that died before printing leaves no valid JSON. An empty object makes the later
  // lookups fall back to their defaults, and the outcome becomes "none", which fails the case.
  if (c.result.is_discarded() || !c.result.is_object()) c.result = nlohmann::json::object();
  // Growth over the baseline, from KB to MB: a peak of 51200 over a baseline of 40960 gives 10 MB.
  c.peak_mb = static_cast<double>(c.result.value("peak_kb", 0L) - c.result.value("baseline_kb", 0L)) / 1024.0;
}

// What reading an accepted answer costs beyond holding it, in MB.
double ParseCost(Use use, const HostileServer& server) {
  Child child({Self(), "--parse", UseName(use), server.AcceptedFile(use).string()});
  child.Wait();
  auto line = nlohmann::json::parse(child.output().substr(0, child.output().find('\n')), nullptr, false);
  // Without a readable line the cost counts as 0, which leaves the accepted cases only the size
  // and buffer parts of their bound.
  if (!line.is_object()) return 0;
  return static_cast<double>(line.value("peak_kb", 0L) - line.value("baseline_kb", 0L)) / 1024.0;
}

// The name is checked first, so a stall has the low-speed limit in every use, content included.
double TimeLimit(const Case& c) {
  if (c.name == "stall") return kLowSpeedSeconds;
  if (c.use != Use::kContent) return kRequestSeconds;
  double bytes = c.result.value("bytes", 0.0);
  // A content case that received 1,638,400 bytes gets 30 + 1638400 / 16384 = 130 seconds.
  return kGraceSeconds + bytes / kMinAverage;  // the average-speed floor
}

// The peak growth allowed for a case, in MB. The factor 1.3 leaves room above the bytes held.
// Cases with no branch below, such as "stall", "huge" and the redirects, get only the client
// buffers: 3 MB.
double MemoryBound(const Case& c, const HostileServer& server, double sign_in_parse, double devices_parse) {
  const double size = static_cast<double>(server.AcceptedSize(c.use)) / kMB;
  const double limit = c.use == Use::kSignIn ? kSignInLimitMB : c.use == Use::kDevices ? kDevicesLimitMB : kContentLimitMB;
  double bound = 0;
  if (c.name == "accepted" || c.name == "accepted-no-length") {
    // Content adds no parse cost, since it is not parsed.
    bound = 1.3 * size + (c.use == Use::kSignIn ? sign_in_parse : c.use == Use::kDevices ? devices_parse : 0);
  } else if (c.name == "nested") {
    bound = 1.3 * static_cast<double>(server.NestedSize(c.use)) / kMB;
  } else if (c.name == "no-length") {
    bound = limit;
  } else if (c.name == "gzip-bomb") {
    // 1.3 * 32 is 41.6 MB, so sign-in is held to its 32 MB limit and content to 41.6, each before
    // the buffers are added.
    bound = std::min(limit, 1.3 * kExpansionFloorMB);
  } else if (c.name == "cut-short") {
    bound = 1.3 * static_cast<double>(HostileServer::CutShortSent(c.use)) / kMB;
  }
  return bound + kClientBuffersMB;
}

// Bars and line breaks would break the table row, so they become spaces. With n = 70 a longer text
// keeps 67 bytes and gets three dots; n must be at least 3.
std::string Shorten(std::string s, size_t n) {
  for (char& ch : s)
    if (ch == '|' || ch == '\n') ch = ' ';
  return s.size() <= n ? s : s.substr(0, n - 3) + "...";
}

// One round of every case. The slow cases of sign-in and content run side
// by side; devices cases share one server answer and run one after
// another; the fast ones of the other two follow.
void RunRound(std::vector<Case>& cases, HostileServer& server) {
  // Dropping the children and results of the last round matters: the loops below use an empty
  // child and a null result to find what is still to do.
  for (Case& c : cases) {
    c.child.reset();
    c.result = nlohmann::json();
  }
  // Launched but not collected, so that their long waits overlap each other and the cases below.
  for (Case& c : cases)
    if (c.use != Use::kDevices && (c.name == "stall" || c.name == "trickle")) c.child = Launch(c, server);
  for (Case& c : cases)
    if (c.use == Use::kDevices) {
      // The server holds one devices case at a time, so each child is collected before the next
      // case is set.
      server.SetDevicesCase(c.name);
      c.child = Launch(c, server);
      Collect(c);
    }
  for (Case& c : cases)
    if (!c.child) {
      c.child = Launch(c, server);
      Collect(c);
    }
  // Only the slow cases started at the top still have a null result.
  for (Case& c : cases)
    if (c.result.is_null()) Collect(c);
}

// Judges the round just collected and folds it into the totals. A pass needs a clean exit, the
// expected outcome, a time within the limit and a peak within the bound.
void Evaluate(Case& c, const HostileServer& server, double sign_in_parse, double devices_parse) {
  const bool crashed = Crashed(c.status) || !WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0;
  const std::string outcome = c.result.value("outcome", std::string("none"));
  // Matches both "accepted" and "accepted-no-length".
  const bool should_accept = c.name.rfind("accepted", 0) == 0;
  const double seconds = c.result.value("seconds", 0.0);
  const double limit = TimeLimit(c);
  c.bound = MemoryBound(c, server, sign_in_parse, devices_parse);
  // Accepted cases have no time limit; the others get 2 seconds of slack.
  const bool in_time = should_accept || seconds <= limit + 2;
  const bool ok = !crashed && outcome == (should_accept ? "accepted" : "error") && in_time && c.peak_mb <= c.bound;
  ++c.rounds;
  c.crashes += crashed;
  c.failed_rounds += !ok;
  // The worst time is the one closest to, or furthest past, its own limit: 50 s against 60 (-10)
  // outranks 120 s against 140 (-20).
  if (c.rounds == 1 || seconds - limit > c.worst_seconds - c.limit_then) {
    c.worst_seconds = seconds;
    c.limit_then = limit;
  }
  c.worst_peak_mb = std::max(c.worst_peak_mb, c.peak_mb);
  // Later good rounds do not replace the text, so a failure stays visible in the table; a newer
  // failure does replace it.
  if (c.rounds == 1 || !ok)
    c.shown = outcome == "error" ? "error: " + c.result.value("error", std::string()) : outcome;
}

int Orchestrate(double minutes, const std::string& writer) {
  char pattern[] = "/tmp/sculptora-soak-XXXXXX";
  const fs::path work = mkdtemp(pattern) ? fs::path(pattern) : fs::temp_directory_path();
  bool all_ok = true;

  // Fractions of a minute count too: 0.5 asks for 50 kills.
  const int kills = static_cast<int>(std::lround(100 * minutes));
  std::printf("Killing the preference writer %d times ...\n", kills);
  std::fflush(stdout);
  KillFigures k = RunKillSoak(writer, kills, (work / "kills").string());
  std::printf("\n| kills | of them in a first start | integrity failures | lost keys | false \"damaged\" | writer crashes |\n");
  std::printf("|---|---|---|---|---|---|\n| %d | %d | %d | %d | %d | %d |\n\n", k.kills, k.first_start_kills,
              k.integrity_failures, k.lost_keys, k.false_damaged, k.writer_crashes);
  // The number of kills must match as well, so a soak that stopped early does not pass. Kills in a
  // first start are only reported.
  all_ok &= k.kills == kills && k.integrity_failures == 0 && k.lost_keys == 0 && k.false_damaged == 0 &&
            k.writer_crashes == 0;

  std::printf("Starting the hostile servers ...\n");
  std::fflush(stdout);
  HostileServer server(work / "server");
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "sculptora-soak: %s\n", error.c_str());
    return 1;
  }
  // Measured once, before the rounds, and used in the bounds of every round.
  const double sign_in_parse = ParseCost(Use::kSignIn, server);
  const double devices_parse = ParseCost(Use::kDevices, server);

  const std::vector<std::string> hostile = {"stall", "trickle", "huge", "nested", "no-length", "gzip-bomb", "cut-short",
                                            "redirect-file", "redirect-ftp", "redirect-gopher", "redirect-loop",
                                            "accepted", "accepted-no-length"};
  std::vector<Case> cases;
  for (Use use : {Use::kSignIn, Use::kDevices, Use::kContent})
    for (const std::string& name : hostile) {
      // Of the redirects, sign-in and devices run only "redirect-file". With the two skips below
      // this makes 10 sign-in, 9 devices and 12 content cases.
      if (use != Use::kContent && name.rfind("redirect-", 0) == 0 && name != "redirect-file") continue;
      if (use == Use::kContent && name == "nested") continue;  // content is not parsed
      if (use == Use::kDevices && name == "gzip-bomb") continue;
      Case c;
      c.use = use;
      c.name = name;
      cases.push_back(std::move(c));
    }

  const auto soak_end = std::chrono::steady_clock::now() + std::chrono::duration<double>(minutes * 60);
  int rounds = 0;
  // The first round always runs. Another starts only if one as long as the last would end in time,
  // so a soak shorter than one round still gives figures.
  for (std::chrono::duration<double> round_time{0};
       rounds == 0 || std::chrono::steady_clock::now() + round_time < soak_end; ++rounds) {
    const auto round_start = std::chrono::steady_clock::now();
    std::printf("Hostile round %d: %zu cases ...\n", rounds + 1, cases.size());
    std::fflush(stdout);
    RunRound(cases, server);
    for (Case& c : cases) Evaluate(c, server, sign_in_parse, devices_parse);
    round_time = std::chrono::steady_clock::now() - round_start;
  }

  std::printf("\n| use | case | outcome | worst time (s) | limit (s) | worst peak memory (MB) | bound (MB) | within, in every round |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  int crashes = 0, within = 0;
  for (const Case& c : cases) {
    const bool should_accept = c.name.rfind("accepted", 0) == 0;
    crashes += c.crashes;
    within += c.failed_rounds == 0;
    // The temporary strings behind the c_str() calls live until printf returns.
    std::printf("| %s | %s | %s | %.1f | %s | %.1f | %.1f | %s |\n", UseName(c.use), c.name.c_str(),
                Shorten(c.shown, 70).c_str(), c.worst_seconds,
                should_accept ? "-" : std::to_string(std::lround(c.limit_then)).c_str(), c.worst_peak_mb, c.bound,
                c.failed_rounds == 0 ? "yes" : ("NO (" + std::to_string(c.failed_rounds) + ")").c_str());
  }
  std::printf("\nhostile rounds: %d\n", rounds);
  std::printf("\nparse cost of the accepted answers: sign-in %.1f MB, devices %.1f MB\n", sign_in_parse,
              devices_parse);
  std::printf("crashes: %d; cases within their limits: %d of %zu\n", crashes, within, cases.size());
  all_ok &= crashes == 0 && within == static_cast<int>(cases.size());
  std::error_code ec;
  fs::remove_all(work, ec);
  return all_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's own name, so args[0] is the mode or the minutes.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "--client") return RunClient(args[1], args[2], args.size() > 3 ? args[3] : "");
  if (args.size() == 3 && args[0] == "--parse") return RunParse(args[1], args[2]);
  if (args.size() == 2) {
    char* end = nullptr;
    double minutes = std::strtod(args[0].c_str(), &end);
    // The whole argument must be a number above zero: "5x" stops strtod early and leads to the
    // usage line.
    if (end != args[0].c_str() && *end == '\0' && minutes > 0) return Orchestrate(minutes, args[1]);
  }
  std::fprintf(stderr, "usage: sculptora-soak MINUTES WRITER\n");
  return 2;
}

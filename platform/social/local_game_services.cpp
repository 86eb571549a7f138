/*
 * Keeps the sign-in, the progress and the shown screen in memory, and mirrors the progress to a
 * state file. Requests put their completions into pending_ with the frame they were made in, and
 * callers hear back only when DeliverCompletions runs in a later frame. After loading, progress
 * changes through ReportProgress alone, which saves whenever a value rises. The screen is held by
 * a weak reference, since a scene load can destroy it from outside.
 */
#include "platform/social/local_game_services.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/core/json_reader.h"
#include "platform/social/game_services_screens.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxStateBytes = 1 << 20;
constexpr int kStateFormat = 1;

// UTC to the second, so two files moved aside within one second get the same stamp; MoveStateAside
// then numbers them.
std::string Timestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &parts);
  return text;
}

}  // namespace

const char* SocialScreenName(SocialScreen screen) {
  switch (screen) {
    case SocialScreen::kAchievements: return "achievements";
    case SocialScreen::kLeaderboard: return "leaderboard";
    case SocialScreen::kNone: break;
  }
  return "";
}

LocalGameServices::LocalGameServices(EngineCore& core) : core_(core) {
  sign_in_fails_ = core_.settings().Get("gameservices.sign_in_fails") == "true";
  LoadCatalogue();
  LoadState();
}

LocalGameServices::~LocalGameServices() = default;

void LocalGameServices::LoadCatalogue() {
  std::optional<Bytes> bytes;
  std::string where;
  // When the setting is present, the default catalogue is not tried, even if the named file cannot
  // be read.
  if (core_.settings().Has("gameservices.catalogue")) {
    where = core_.settings().Get("gameservices.catalogue");
    std::error_code ec;
    // Only a plain file of a catalogue's size is read.
    if (fs::is_regular_file(where, ec)) {
      // If the size cannot be read, file_size returns the largest possible value, so that case is
      // refused here too.
      if (fs::file_size(where, ec) > kMaxCatalogueBytes) {
        core_.log().Error("Game services: the catalogue " + where +
                          " is not usable (it is larger than 1 MB); there are no achievements");
        return;
      }
      bytes = ReadFileBytes(where);
    }
  } else {
    where = (core_.streamingAssets().root() / kDefaultCatalogue).string();
    bytes = core_.streamingAssets().ReadAllBytes(kDefaultCatalogue);
  }
  // A failure leaves catalogue_ empty instead of stopping the app: the screens then say there is
  // nothing to list, and ReportProgress refuses every id.
  if (!bytes) {
    core_.log().Error("Game services: cannot read the catalogue " + where +
                      "; there are no achievements");
    return;
  }
  CatalogueReading reading = ReadGameServicesCatalogue(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  for (const std::string& w : reading.warnings)
    core_.log().Warning("Game services: catalogue " + where + ": " + w);
  if (!reading.catalogue) {
    core_.log().Error("Game services: the catalogue " + where + " is not usable (" + reading.error +
                      "); there are no achievements");
    return;
  }
  catalogue_ = std::move(*reading.catalogue);
}

void LocalGameServices::LoadState() {
  // A missing file is the normal first run, not damage: progress_ stays empty and nothing is
  // logged.
  if (!core_.data().Exists(kStateFile)) return;
  auto bytes = core_.data().ReadAllBytes(kStateFile);
  if (!bytes) return MoveStateAside("it cannot be read");
  if (bytes->size() > kMaxStateBytes) return MoveStateAside("it is too large");
  std::string error;
  auto doc = JsonDocument::Parse(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error);
  if (!doc) return MoveStateAside("it is not JSON: " + error);
  auto format = doc->root().Find("format");
  auto list = doc->root().Find("achievements");
  if (!format || format->IntegerValue() != kStateFormat || !list || !list->isObject())
    return MoveStateAside("it is not a state of this version");
  // Filled apart from progress_, because one bad value rejects the whole file and must not leave
  // half of it loaded.
  std::map<std::string, double, std::less<>> progress;
  for (const JsonField& f : list->Fields()) {
    auto percent = f.value.NumberValue();
    if (!percent || !std::isfinite(*percent) || *percent < 0 || *percent > 100)
      return MoveStateAside("the progress of \"" + std::string(f.key.substr(0, 64)) +
                            "\" is no percentage");
    // Ids the catalogue does not list are kept and written back by SaveState; achievements()
    // leaves them out.
    progress[std::string(f.key)] = *percent;
  }
  progress_ = std::move(progress);
}

// Renaming keeps the damaged file, which the next SaveState would otherwise overwrite. Progress
// starts empty even when the rename fails.
void LocalGameServices::MoveStateAside(const std::string& reason) {
  auto path = core_.data().FullPath(kStateFile);
  fs::path aside = *path;
  aside += ".damaged-" + Timestamp();
  std::error_code ec;
  // A rename would replace an existing file, so a free name is sought first: the plain stamp, then
  // the endings -2 up to -99.
  for (int n = 2; fs::exists(aside, ec) && n < 100; ++n) {
    aside = *path;
    aside += ".damaged-" + Timestamp() + "-" + std::to_string(n);
  }
  fs::rename(*path, aside, ec);
  core_.log().Error("Game services: " + path->string() + " is damaged (" + reason + "); " +
                    (ec ? "could not move it aside" : "kept it as " + aside.filename().string()) +
                    " and started afresh");
  progress_.clear();
}

bool LocalGameServices::SaveState() {
  nlohmann::ordered_json state = {{"format", kStateFormat},
                                  {"achievements", nlohmann::ordered_json::object()}};
  for (const auto& [id, percent] : progress_) state["achievements"][id] = percent;
  // By default dump throws on text that is not valid UTF-8; with replace, such bytes in an id
  // become replacement characters and the save goes on.
  if (core_.data().WriteAllText(
          kStateFile, state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)))
    return true;
  core_.log().Error("Game services: cannot write " + core_.data().FullPath(kStateFile)->string());
  return false;
}

// The result is fixed now and only the call waits. An empty completion is allowed and does
// nothing.
void LocalGameServices::Finish(Completion done, bool success) {
  pending_.push_back({core_.time().frameCount(), [done = std::move(done), success] {
                        if (done) done(success);
                      }});
}

void LocalGameServices::Authenticate(Completion done) {
  const bool success = !sign_in_fails_;
  // signed_in_ changes inside the queued step, just before the completion runs. A ReportProgress
  // made right after Authenticate, in the same frame, therefore still fails.
  pending_.push_back({core_.time().frameCount(), [this, done = std::move(done), success] {
                        if (success) signed_in_ = true;
                        if (done) done(success);
                      }});
}

void LocalGameServices::ReportProgress(const std::string& id, double percent, Completion done) {
  // Moves the completion away, so each use has to return at once.
  auto fail = [&](const std::string& why) {
    core_.log().Warning("Game services: progress of \"" + id.substr(0, 64) +
                        "\" not reported: " + why);
    Finish(std::move(done), false);
  };
  if (!signed_in_) return fail("the player is not signed in");
  if (!catalogue_.FindAchievement(id)) return fail("the catalogue has no such achievement");
  // Has to come before the clamp, which would turn infinity into 100 and unlock the achievement.
  if (!std::isfinite(percent)) return fail("the percentage is no number");
  percent = std::clamp(percent, 0.0, 100.0);
  // A first report creates the entry at 0. With 40 kept, a report of 30 succeeds but changes and
  // writes nothing.
  double& kept = progress_[id];
  // Progress is only ever raised.
  if (percent > kept) {
    kept = percent;
    if (!SaveState()) return Finish(std::move(done), false);
  }
  Finish(std::move(done), true);
}

std::vector<AchievementProgress> LocalGameServices::achievements() const {
  std::vector<AchievementProgress> out;
  for (const CatalogueEntry& e : catalogue_.achievements) {
    auto it = progress_.find(e.id);
    out.push_back({e.id, it == progress_.end() ? 0.0 : it->second});
  }
  return out;
}

SocialScreen LocalGameServices::shownScreen() const {
  // An object already marked for destruction counts as closed, though the reference may still find
  // it.
  GameObject* o = screen_object_.get();
  return o && !o->destroyPending() ? screen_ : SocialScreen::kNone;
}

void LocalGameServices::ShowAchievementsUI() { Show(SocialScreen::kAchievements); }

void LocalGameServices::ShowLeaderboardUI() { Show(SocialScreen::kLeaderboard); }

void LocalGameServices::Show(SocialScreen screen) {
  // Closes first so that at most one screen is up; it also resets screen_, which is why that is
  // set last.
  CloseScreen();
  ScreenContent content{&catalogue_, &progress_, signed_in_};
  auto close = [this] { CloseScreen(); };
  screen_object_ = screen == SocialScreen::kAchievements
                       ? BuildAchievementsScreen(core_, content, close)
                       : BuildLeaderboardScreen(core_, content, close);
  screen_ = screen;
}

void LocalGameServices::CloseScreen() {
  if (GameObject* o = screen_object_.get(); o && !o->destroyPending()) core_.Destroy(o);
  screen_object_.Reset();
  screen_ = SocialScreen::kNone;
}

void LocalGameServices::DeliverCompletions() {
  const int64_t frame = core_.time().frameCount();
  std::vector<Pending> due;
  std::vector<Pending> later;
  // A request made in frame 7 is left waiting while the count is 7 and runs at 8 or later.
  for (Pending& p : pending_) (p.asked_in_frame < frame ? due : later).push_back(std::move(p));
  // Has to be in place before anything runs: a completion that makes a new request appends to
  // pending_, and this assignment would otherwise wipe it out.
  pending_ = std::move(later);
  // A completion may ask for more; those wait for a later frame.
  for (Pending& p : due) p.run();
}

}  // namespace platform

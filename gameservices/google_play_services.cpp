/*
 * Signs the player in when the component starts and turns the totals of a game into achievement
 * reports. Each total passes through its own table of value bands to a list of identifiers, which
 * Report sends with full progress. The tables hold pointers to members of GPGSIds, so the texts
 * come from the set that OnCreated reads from the settings, and are empty before that.
 */
#include "gameservices/google_play_services.h"

#include "platform/core/singleton.h"
#include "platform/engine/engine.h"
#include "platform/social/social_platform.h"

namespace sculptora {

platform::WeakRef<GooglePlayServices> GooglePlayServices::Instance;

namespace {

// Both ends belong to the band, so neighbours must not share a value: 19 points fall in the first
// band and 20 in the second.
struct Band {
  int low;
  int high;  // inclusive
  std::string GPGSIds::*id;
};

// The largest 32-bit int, so a band that ends here has no upper limit.
constexpr int kOpen = 2147483647;

// The loop does not stop at a match, so overlapping bands would each add an identifier. With the
// tables below a value gives one or none: 9 points give an empty list, 35 points the identifier of
// the 30 to 39 band.
std::vector<std::string> Collect(const GPGSIds& ids, int value, std::initializer_list<Band> bands) {
  std::vector<std::string> out;
  for (const Band& b : bands)
    if (value >= b.low && value <= b.high) out.push_back(ids.*b.id);
  return out;
}

}  // namespace

void GooglePlayServices::OnCreated() {
  // When the claim is refused the settings are not read and ids_ stays empty.
  if (!platform::ClaimSingleInstance(this, Instance)) return;
  ids_ = GPGSIds::FromSettings(engine().settings(), engine().log());
}

void GooglePlayServices::Start() { Login(); }

void GooglePlayServices::Login() {
  platform::SocialPlatform& social = engine().social();
  if (social.localUserAuthenticated()) return;
  // The log outlives this wrapper; the platform answers in a later frame.
  platform::Logger* log = &engine().log();
  social.Authenticate(
      [log](bool success) { log->Info(success ? kSignedInLine : kSignInFailedLine); });
}

void GooglePlayServices::OpenLeaderboardUi() { engine().social().ShowLeaderboardUI(); }

void GooglePlayServices::OpenAcheivementsUi() { engine().social().ShowAchievementsUI(); }

std::vector<std::string> GooglePlayServices::PointsAchievements(int points) const {
  return Collect(ids_, points,
                 {{10, 19, &GPGSIds::achievement_10_points_platforms},
                  {20, 29, &GPGSIds::achievement_20_points_platforms},
                  {30, 39, &GPGSIds::achievement_30_points_platforms},
                  {40, 49, &GPGSIds::achievement_40_points_platforms},
                  {50, kOpen, &GPGSIds::achievement_50_points_platforms}});
}

// Lower ends triple up to 810; that band stops at 999 to make room for the one from 1000.
std::vector<std::string> GooglePlayServices::CrystalAchievements(int crystals) const {
  return Collect(ids_, crystals,
                 {{10, 29, &GPGSIds::achievement_10_points_crystal},
                  {30, 89, &GPGSIds::achievement_30_points_crystal},
                  {90, 269, &GPGSIds::achievement_90_points_crystal},
                  {270, 809, &GPGSIds::achievement_270_points_crystal},
                  {810, 999, &GPGSIds::achievement_810_points_crystal},
                  {1000, kOpen, &GPGSIds::achievement_1000_points_crystal}});
}

std::vector<std::string> GooglePlayServices::TimeAchievements(int seconds) const {
  return Collect(ids_, seconds,
                 {{60, 299, &GPGSIds::achievement_1_minute},
                  {300, 1499, &GPGSIds::achievement_5_minute},
                  {1500, 7499, &GPGSIds::achievement_25_minute},
                  {7500, 37499, &GPGSIds::achievement_125_minute},
                  {37500, kOpen, &GPGSIds::achievement_625_minute}});
}

void GooglePlayServices::Report(const std::vector<std::string>& ids) {
  platform::SocialPlatform& social = engine().social();
  // Nothing is kept for later: a player signed out now misses these.
  if (ids.empty() || !social.localUserAuthenticated()) return;
  for (const std::string& id : ids) social.ReportProgress(id, 100.0, [](bool) {});
}

// The totals are judged separately: 35 points, 12 crystals and 400 seconds select one achievement
// from each table.
void GooglePlayServices::UnlockAchievements(int points, int crystals, int totalGameTime) {
  Report(PointsAchievements(points));
  Report(CrystalAchievements(crystals));
  Report(TimeAchievements(totalGameTime));
}

}  // namespace sculptora

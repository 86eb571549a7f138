/*
 * Joins three services. Random numbers all come from the generator in random(): NextUnit and
 * NextBelow draw from it, and ScaleUnit maps a unit value to a range. Scores, diamonds and colour
 * go through the preference store, with 0 as the default for each. ReloadLevel clears up with
 * CleanMemory before it loads the scene.
 */
#include "minigame/util.h"

#include <malloc.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/tween/tween_manager.h"
#include "shell/preference_keys.h"
#include "shell/scene_names.h"

namespace sculptora {

namespace keys = preference_keys;

std::mt19937_64& Util::random() {
  // Two draws fill the low and the high half of the 64-bit seed.
  static std::mt19937_64 generator{std::random_device{}() ^
                                   (uint64_t{std::random_device{}()} << 32)};
  return generator;
}

void Util::Seed(uint64_t seed) { random().seed(seed); }

void Util::SeedFromSettings(const platform::Settings& settings, platform::Logger& log) {
  if (!settings.Has("minigame.seed")) {
    Seed(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32));
    return;
  }
  std::string text = settings.Get("minigame.seed");
  uint64_t seed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  // The whole text must be used up: "12x" parses as 12 but stops at the x, so it is refused, as
  // are "-1" and numbers past 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) {
    log.Warning(
        "Mini-game: the setting minigame.seed is not a whole number from 0 to 2^64-1; a fresh seed "
        "is used");
    Seed(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32));
    return;
  }
  Seed(seed);
}

// Dropping 11 bits leaves 53, which a double holds exactly; the largest result is 1 - 2^-53, so 1
// is never reached.
double Util::NextUnit() { return static_cast<double>(random()() >> 11) * 0x1.0p-53; }

uint64_t Util::NextBelow(uint64_t n) {
  if (n == 0) return 0;
  // Numbers below 2^64 mod n would make small results likelier: drawn again.
  const uint64_t reject_below = (0 - n) % n;
  // For n = 10, 2^64 mod 10 is 6, so 0 to 5 are drawn again and the numbers left divide evenly
  // among the ten results. A power of two rejects nothing.
  for (;;) {
    uint64_t x = random()();
    if (x >= reject_below) return x % n;
  }
}

float Util::GetRandomNumber(float minimum, float maximum) {
  return ScaleUnit(NextUnit(), minimum, maximum);
}

double Util::GetRandomNumber(double minimum, double maximum) {
  return ScaleUnit(NextUnit(), minimum, maximum);
}

float Util::ScaleUnit(double u, float minimum, float maximum) {
  // A double just below 1 rounds to 1.0f, and the sum can round up too.
  float value = (maximum - minimum) * static_cast<float>(u) + minimum;
  // For the range 0 to 1, a value rounded up to 1 becomes the float just below it. The negated
  // test also catches NaN, which an overflowing range can give. Equal or reversed bounds skip this
  // step.
  if (maximum > minimum && !(value < maximum))
    value = std::max(minimum, std::nextafter(maximum, minimum));
  return value;
}

double Util::ScaleUnit(double u, double minimum, double maximum) {
  double value = (maximum - minimum) * u + minimum;
  if (maximum > minimum && !(value < maximum))
    value = std::max(minimum, std::nextafter(maximum, minimum));
  return value;
}

int Util::SaturatingIncrement(int value) {
  return value >= std::numeric_limits<int>::max() ? value : value + 1;
}

void Util::SetLastScore(platform::PreferenceStore& prefs, int score) {
  prefs.SetInt(keys::kLastScore, score);
  prefs.Flush();
  // SetBestScore doesn't flush by itself, hence the second flush after it.
  SetBestScore(prefs, score);
  prefs.Flush();
}

void Util::SetBestScore(platform::PreferenceStore& prefs, int score) {
  // A tie writes nothing, and neither does a first score of 0, since a missing best reads as 0.
  if (GetBestScore(prefs) < score) prefs.SetInt(keys::kBestScore, score);
}

int Util::GetBestScore(const platform::PreferenceStore& prefs) {
  return prefs.GetInt(keys::kBestScore, 0);
}
int Util::GetLastScore(const platform::PreferenceStore& prefs) {
  return prefs.GetInt(keys::kLastScore, 0);
}
int Util::GetDiamond(const platform::PreferenceStore& prefs) {
  return prefs.GetInt(keys::kDiamond, 0);
}

void Util::SetDiamond(platform::PreferenceStore& prefs, int diamond) {
  prefs.SetInt(keys::kDiamond, diamond);
  prefs.Flush();
}

int Util::GetPlayerColor(const platform::PreferenceStore& prefs) {
  return prefs.GetInt(keys::kPlayerColor, 0);
}

void Util::SetPlayerColor(platform::PreferenceStore& prefs, int id) {
  prefs.SetInt(keys::kPlayerColor, id);
  prefs.Flush();
}

void Util::CleanMemory(platform::Engine& engine) {
  // Kills tweens across the whole engine, so anything still animating stops where it is; callers
  // must expect that.
  engine.tweens().KillAll();
  malloc_trim(0);
  engine.time().set_targetFrameRate(60);
}

void Util::ReloadLevel(platform::Engine& engine) {
  CleanMemory(engine);
  engine.scenes().LoadScene(std::string(scene_names::kGameLevel));
}

}  // namespace sculptora

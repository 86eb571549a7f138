// Util: the bounce game's helpers. Its scores, diamond total and colour
// choice in the stored preferences; the one random generator of all game
// code and its list shuffle; the reload of the game level.
//
// `random` is a 64-bit Mersenne Twister. Its numbers are mapped by our own
// code, never through a library distribution, so a seed gives the same
// game on every machine: the top 53 bits make a double in [0, 1), and an
// integer below n is drawn without bias by rejection. It is seeded once per
// launch: from the setting "minigame.seed" when set, else afresh.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace platform {
class Engine;
class Logger;
class PreferenceStore;
class Settings;
}  // namespace platform

namespace sculptora {

class Util {
 public:
  static std::mt19937_64& random();
  static void Seed(uint64_t seed);
  // "minigame.seed" when it holds a number, else a fresh seed.
  static void SeedFromSettings(const platform::Settings& settings, platform::Logger& log);

  // A double in [0, 1) from the generator's next number.
  static double NextUnit();
  // An integer uniform in [0, n); 0 when n is 0.
  static uint64_t NextBelow(uint64_t n);

  // (maximum - minimum) * u + minimum in single precision; always below
  // `maximum` (when maximum > minimum), also where u rounds up to 1 as a float.
  static float GetRandomNumber(float minimum, float maximum);
  static double GetRandomNumber(double minimum, double maximum);
  // The mapping of GetRandomNumber for a given u in [0, 1).
  static float ScaleUnit(double u, float minimum, float maximum);
  static double ScaleUnit(double u, double minimum, double maximum);

  // Fisher-Yates from the end.
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    for (size_t n = list.size(); n > 1;) {
      size_t k = static_cast<size_t>(NextBelow(n));
      --n;
      std::swap(list[k], list[n]);
    }
  }

  static void SetLastScore(platform::PreferenceStore& prefs, int score);
  static int GetBestScore(const platform::PreferenceStore& prefs);
  static int GetLastScore(const platform::PreferenceStore& prefs);
  static int GetDiamond(const platform::PreferenceStore& prefs);
  static void SetDiamond(platform::PreferenceStore& prefs, int diamond);
  static int GetPlayerColor(const platform::PreferenceStore& prefs);
  static void SetPlayerColor(platform::PreferenceStore& prefs, int id);

  // Stops every tween, gives unused memory back to the system, and sets
  // the target frame rate to 60.
  static void CleanMemory(platform::Engine& engine);
  // CleanMemory, then loads the scene "game" in place of this one.
  static void ReloadLevel(platform::Engine& engine);

  // Adds one, stopping at the int32 limit instead of wrapping round.
  static int SaturatingIncrement(int value);

 private:
  static void SetBestScore(platform::PreferenceStore& prefs, int score);
};

}  // namespace sculptora

// The game level on the virtual clock: the app's scenes with the shipped
// sounds, pictures and game-services catalogue, a figure holder carrying a
// scanned figure (as the menu leaves it), a fixed seed, and helpers that
// hold, steer and release a finger as a player would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "avatar/avo_character.h"
#include "minigame/game_manager.h"

namespace testing_support {

class GameTest : public AppTest {
 protected:
  GameTest() : GameTest(platform::Settings()) {}
  explicit GameTest(platform::Settings settings);

  // Settings with the shipped game-services identifiers and catalogue.
  static platform::Settings GameSettings(platform::Settings settings);

  // The figure holder with a scanned figure, kept across loads: a small
  // stand-in, or (`sample`) the shop's sample scan "anna" with its picture,
  // as the content loader makes it.
  sculptora::AvoCharacter& MakeFigureHolder(bool sample = false);
  // A holder, then the game scene; the frame of its start has run.
  void OpenGame(const std::string& scene = "Game");
  sculptora::GameManager& game() { return *sculptora::GameManager::instanse; }
  platform::GameObject& figureRoot() { return sculptora::AvoCharacter::Instance->gameObject(); }
  platform::GameObject& body() { return *sculptora::AvoCharacter::Instance->forDiceGame; }

  // Screen pixels of the world X that steering aims at.
  float ScreenXFor(float world_x);
  // Puts the finger down (or moves it) at a screen point, origin bottom-left.
  void Hold(float x, float y = 700);
  void Release();
  // Holds the finger over the platform of the hop under way until the run
  // has `points` points or ends; returns the points reached.
  int SteerUntil(int points, int max_frames = 20000);
  // Starts the run by holding in the middle of the screen.
  void StartRun();
  // An object of the active scene or a persistent one by its path of names.
  platform::GameObject* Find(const std::string& path);
  // A tap on the middle of an element, through touch input and the UI ray
  // cast, and the two frames it takes.
  void Tap(const std::string& path);
  // Frames until the run is over and its sinking has ended.
  void RunToGameOverScreen();

  bool finger_down_ = false;
  float finger_x_ = 0, finger_y_ = 0;
};

}  // namespace testing_support

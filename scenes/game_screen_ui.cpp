// The game level's screen, portrait 1080 x 1920. Top band: the run's points
// while it is played, the diamond total, and after a run its results.
// Waiting screen: title, best score, the hint to hold and slide, and the
// Play button low on the screen — the middle stays free of controls, since
// holding there starts the run. Bottom band: menu, achievements and
// leaderboard. The game-over card: score, best and the run's diamonds, and
// the restart button.
#include "gameservices/google_play_services.h"
#include "minigame/game_manager.h"
#include "minigame/game_props.h"
#include "minigame/level_end_ui.h"
#include "scenes/game_scene.h"
#include "scenes/scene_kit.h"

namespace sculptora::scenes {

using platform::Color;
using platform::Engine;
using platform::GameObject;
using platform::Vec2;

namespace {

// White and soft white are for text over the scene and the shades; ink and muted grey are for the
// numbers and captions on the game-over card, whose header alone is white.
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kSoftWhite{1, 1, 1, 0.78f};
constexpr Color kInk{0.13f, 0.17f, 0.26f, 1};
constexpr Color kMuted{0.45f, 0.5f, 0.6f, 1};

// Sets only the colour after MakeText, so size and box come from the caller and the alignment
// stays MakeText's own unless the caller changes it, as the diamond total does.
platform::Text* Caption(Engine& engine, std::string name, GameObject* parent, const Box& box,
                        std::string text, int size, Color color) {
  platform::Text* t = MakeText(engine, std::move(name), parent, box, std::move(text), size);
  t->color = color;
  return t;
}

// A round button with an icon and a caption under it.
platform::Button* RoundButton(Engine& engine, std::string name, GameObject* parent, float x,
                              std::string icon, std::string caption) {
  // The face hangs from the middle of its parent's bottom edge. In the menu band that edge lies
  // 100 below the screen, so a centre 300 up ends 200 above the screen's bottom.
  platform::Image* face = MakeImage(engine, std::move(name), parent,
                                    Box::At({0.5f, 0}, {x, 300}, {176, 176}), "round_button");
  auto* button = face->gameObject().AddComponent<platform::Button>();
  MakeImage(engine, "Icon", &face->gameObject(), Box::Centre({104, 104}, {0, 6}), std::move(icon));
  // The face reaches 88 below its centre and the 50-high caption starts 97 below it, which leaves
  // a gap of 9. The caption is a child of the face, so it hides and moves with the button.
  Caption(engine, "Caption", &face->gameObject(), Box::Centre({300, 50}, {0, -122}),
          std::move(caption), 32, kWhite);
  return button;
}

void BuildTopBand(Engine& engine, GameObject* canvas, GameManager& game) {
  // The shade runs 100 past the top edge (see its picture).
  platform::Image* band =
      MakeImage(engine, "TopBand", canvas, {{0, 1}, {1, 1}, {0, -50}, {0, 300}}, "game_top_band");
  // The shade covers the full width, so it must let touches through: a hold that lands on it still
  // has to reach the game.
  band->raycastTarget = false;
  GameObject* top = &band->gameObject();
  // Offsets count from the band's top edge, 100 above the screen, so -210 puts the icon's centre
  // 110 below the screen's edge. A change to the band's box moves everything in it.
  MakeImage(engine, "DiamondIcon", top, Box::At({1, 1}, {-250, -210}, {92, 92}), "diamond_icon")
      ->raycastTarget = false;
  platform::Text* diamonds = Caption(engine, "diamondText", top,
                                     Box::At({1, 1}, {-105, -210}, {190, 96}), "0", 66, kWhite);
  // Left alignment keeps the number's first digit next to the icon however long the total grows:
  // the icon ends 204 from the right edge and the text box starts 200 from it.
  diamonds->alignment = platform::TextAlignment::kLeft;
  game.diamondText = diamonds;

  platform::Text* points = Caption(engine, "PointsText", top,
                                   Box::At({0.5f, 1}, {0, -270}, {520, 200}), "0", 150, kWhite);
  points->gameObject().SetActive(false);
  // The display component sits on the band rather than on the text, because the text starts
  // inactive while the band is left active and is not listed in menuObjects.
  top->AddComponent<PointsDisplay>()->text = points;

  // The run's results in the band, after the run (shown with the menu).
  GameObject* results =
      MakeUi(engine, "Results", top, {{0, 1}, {0, 1}, {360, -210}, {640, 150}}, false);
  auto* end = results->AddComponent<LevelEndUI>();
  const char* captions[] = {"RUN", "BEST", "DIAMONDS"};
  platform::Label* labels[3];
  for (int i = 0; i < 3; ++i) {
    // Column centres fall at -213, 0 and 213. With boxes 210 wide they span -318 to 318, just
    // inside the 640-wide results object, so a fourth column or a wider box would not fit.
    float x = -213 + 213.0f * i;
    Caption(engine, std::string(captions[i]) + "Caption", results, Box::Centre({210, 40}, {x, 44}),
            captions[i], 28, kSoftWhite);
    GameObject* value = MakeUi(engine, std::string(captions[i]) + "Value", results,
                               Box::Centre({210, 90}, {x, -22}));
    labels[i] = value->AddComponent<platform::Label>();
    labels[i]->fontSize = 62;
    labels[i]->color = kWhite;
  }
  // The order of the labels follows the captions array: run, best, diamonds. Reordering the
  // captions without these three lines would put values under the wrong headings.
  end->currentLabel = labels[0];
  end->bestLabel = labels[1];
  end->diamantLabel = labels[2];
  game.menuObjects.push_back(results);
}

void BuildWaitingScreen(Engine& engine, GameObject* canvas, GameManager& game) {
  game.titleText = Caption(engine, "titleText", canvas, Box::Centre({1000, 200}, {0, 600}),
                           "Bounce", 150, kWhite);
  game.bestScoreText = Caption(engine, "bestScoreText", canvas, Box::Centre({900, 80}, {0, 470}),
                               "best score: 0", 56, kWhite);
  // The hint stands above the figure, which waits in the lower middle.
  GameObject* tuto = MakeUi(engine, "tutoAtStart", canvas, Box::Fill());
  Caption(engine, "HintText", tuto, Box::Centre({940, 70}, {0, 330}),
          "Hold anywhere and slide to steer", 46, kWhite);
  // The picture lies where the player is told to hold, so it must not take the touch itself.
  MakeImage(engine, "Hint", tuto, Box::Centre({480, 200}, {0, 180}), "hint_hold_slide")
      ->raycastTarget = false;
  // Part of the hint object, so that hiding tutoAtStart takes the button away with the hint. It
  // covers 390 to 550 above the bottom edge, clear of the menu band, which ends at 340.
  platform::Image* play = MakeImage(engine, "PlayButton", tuto,
                                    Box::At({0.5f, 0}, {0, 470}, {470, 160}), "play_button");
  auto* play_button = play->gameObject().AddComponent<platform::Button>();
  play_button->onClick.AddSceneListener(&game, &GameManager::ClickStart);
  Caption(engine, "Label", &play->gameObject(), Box::Fill(), "PLAY", 68, kWhite);
  game.tutoAtStart = tuto;
}

void BuildMenuBand(Engine& engine, GameObject* canvas, GameManager& game) {
  // The shade runs 100 past the bottom edge (see its picture).
  platform::Image* band = MakeImage(engine, "MenuBand", canvas,
                                    {{0, 0}, {1, 0}, {0, 120}, {0, 440}}, "game_bottom_band");
  // Only the round buttons take presses; the shade between and around them lets touches through.
  band->raycastTarget = false;
  GameObject* bottom = &band->gameObject();
  platform::Button* menu = RoundButton(engine, "MenuButton", bottom, -300, "icon_home", "Menu");
  menu->onClick.AddSceneListener(&game, &GameManager::BackToMenu);
  platform::Button* achievements =
      RoundButton(engine, "AchievementsButton", bottom, 0, "icon_trophy", "Achievements");
  achievements->onClick.AddSceneListener(&game, &GameManager::ShowAchMenu);
  platform::Button* leaderboard =
      RoundButton(engine, "LeaderboardButton", bottom, 300, "icon_podium", "Leaderboard");
  // The wrapper is made when the level starts (or was kept from before).
  leaderboard->onClick.AddSceneListener([] {
    // The instance is looked up at each press, not when the screen is built, so the button works
    // with a wrapper made later and does nothing while there is none.
    if (GooglePlayServices::Instance) GooglePlayServices::Instance->OpenLeaderboardUi();
  });
  // The buttons are listed beside their parent band, so each carries its own active state. Code
  // that shows the menu has to switch on the band as well as the buttons, or they stay hidden.
  for (GameObject* o :
       {bottom, &menu->gameObject(), &achievements->gameObject(), &leaderboard->gameObject()})
    game.menuObjects.push_back(o);
}

void BuildGameOverCard(Engine& engine, GameObject* canvas, GameManager& game) {
  // Built inactive and handed over whole as gameOverObject at the end; its texts are children, so
  // one switch shows or hides the card.
  platform::Image* card = MakeImage(engine, "gameOverObject", canvas,
                                    Box::Centre({820, 1000}, {0, -20}), "game_card", false);
  GameObject* c = &card->gameObject();
  Caption(engine, "Header", c, {{0, 1}, {1, 1}, {0, -100}, {-80, 120}}, "Game over", 78, kWhite);
  Caption(engine, "ScoreCaption", c, Box::Centre({600, 56}, {0, 215}), "SCORE", 40, kMuted);
  // The texts start with placeholder values; the game writes the real ones through these fields.
  game.GameCurrentScore =
      Caption(engine, "GameCurrentScore", c, Box::Centre({600, 200}, {0, 90}), "0", 170, kInk);
  Caption(engine, "BestCaption", c, Box::Centre({340, 50}, {-190, -60}), "BEST", 36, kMuted);
  game.GameOverBestScore =
      Caption(engine, "GameOverBestScore", c, Box::Centre({340, 110}, {-190, -140}), "0", 84, kInk);
  Caption(engine, "DiamondsCaption", c, Box::Centre({340, 50}, {190, -60}), "DIAMONDS", 36, kMuted);
  MakeImage(engine, "DiamondIcon", c, Box::Centre({70, 70}, {110, -140}), "diamond_icon")
      ->raycastTarget = false;
  // The icon and the gained number share the right column: the icon is centred at 110 and the
  // number at 240, around the caption's 190.
  platform::Text* gained =
      Caption(engine, "GameNewDiaamonds", c, Box::Centre({200, 110}, {240, -140}), "+0", 84, kInk);
  game.GameNewDiaamonds = gained;
  platform::Image* restart =
      MakeImage(engine, "RestartButton", c, Box::Centre({580, 160}, {0, -360}), "play_button");
  auto* restart_button = restart->gameObject().AddComponent<platform::Button>();
  // The listener uses the method's name as GameManager declares it, so a rename has to be made in
  // both places.
  restart_button->onClick.AddSceneListener(&game, &GameManager::reatartLevel);
  MakeImage(engine, "Icon", &restart->gameObject(), Box::Centre({84, 84}, {-180, 0}),
            "icon_restart");
  Caption(engine, "Label", &restart->gameObject(), Box::Centre({380, 100}, {40, 0}), "Play again",
          58, kWhite);
  game.gameOverObject = c;
}

}  // namespace

// Fills the controller's fields as it goes, so the game must not use its texts or menuObjects
// before this returns. Calling it twice for one controller would add a second set of objects to
// menuObjects.
void BuildGameScreen(Engine& engine, GameManager& game) {
  GameObject* canvas = MakeCanvas(engine, "GameCanvas", 0);
  BuildTopBand(engine, canvas, game);
  BuildWaitingScreen(engine, canvas, game);
  BuildMenuBand(engine, canvas, game);
  // Built last, so that the card lies over the bands and the waiting screen, which share its
  // canvas.
  BuildGameOverCard(engine, canvas, game);
}

}  // namespace sculptora::scenes

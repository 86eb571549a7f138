/*
 * Builds each screen as a tree of game objects from the content as it stands at the call; nothing
 * here updates a row afterwards. Both builders choose a subtitle, let Frame make the canvas,
 * backdrop, panel and Close button, and then hang their own rows or cards under the panel. They
 * return the root above all of it, so the caller can remove the screen through that one object.
 */
#include "platform/social/game_services_screens.h"

#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace platform {

namespace {

constexpr float kRowHeight = 168;
constexpr Color kInk{0.13f, 0.15f, 0.2f, 1};
constexpr Color kMuted{0.42f, 0.46f, 0.54f, 1};
constexpr Color kGold{0.78f, 0.52f, 0.05f, 1};

// Brace lists in the calls below follow this order: min, max, pivot, position, size. Where min and
// max differ on an axis, the size is added to the span between them, so a negative one insets: the
// panel's {-100, -300} over a full stretch leaves 50 units at each side and 150 at top and bottom.
struct Anchors {
  Vec2 min{0.5f, 0.5f}, max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{0, 0}, size{100, 100};
};

GameObject* Element(EngineCore& core, const char* name, GameObject* parent, const Anchors& a) {
  GameObject* o = core.CreateObject(name, parent);
  auto* rect = o->AddComponent<RectTransform>();
  rect->anchorMin = a.min;
  rect->anchorMax = a.max;
  rect->pivot = a.pivot;
  rect->anchoredPosition = a.position;
  rect->sizeDelta = a.size;
  return o;
}

Text* AddText(EngineCore& core, const char* name, GameObject* parent, const Anchors& a,
              std::string text, int size, Color color,
              TextAlignment align = TextAlignment::kCenter) {
  auto* t = Element(core, name, parent, a)->AddComponent<Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = color;
  t->alignment = align;
  return t;
}

// The canvas, the backdrop that keeps taps off the game, the panel and its
// title, and the Close button; returns the panel.
GameObject* Frame(EngineCore& core, const char* name, const std::string& title,
                  const std::string& subtitle, std::function<void()> on_close, GameObject*& root) {
  // The root goes out through a parameter because a builder needs both objects: the panel to fill
  // and the root to return.
  root = core.CreateObject(name);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = kGameServicesScreenOrder;
  root->AddComponent<RectTransform>()->Stretch();

  GameObject* backdrop =
      Element(core, "Backdrop", root, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  auto* shade = backdrop->AddComponent<Image>();
  shade->sprite = "gs_backdrop";
  backdrop->AddComponent<Button>();  // takes taps that miss the panel

  GameObject* panel =
      Element(core, "Panel", root, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -300}});
  panel->AddComponent<Image>()->sprite = "gs_panel";
  AddText(core, "Title", panel, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-80, 90}}, title, 64, kInk);
  AddText(core, "Subtitle", panel, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -145}, {-80, 56}}, subtitle, 34,
          kMuted);

  GameObject* close =
      Element(core, "Close", panel, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 50}, {460, 130}});
  close->AddComponent<Image>()->sprite = "button";
  auto* button = close->AddComponent<Button>();
  button->onClick.AddListener(std::move(on_close));
  AddText(core, "Label", close, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, "Close", 48,
          Color::White());
  return panel;
}

}  // namespace

// Shares are rounded down: 99.7 gives "99 %", and 0.4 gives "0 %" rather than "Locked".
std::string AchievementStateText(double percent) {
  if (percent >= 100) return "Unlocked";
  if (percent <= 0) return "Locked";
  // Never shows 100 % for an achievement not yet unlocked.
  return std::to_string(static_cast<int>(std::floor(percent))) + " %";
}

GameObject* BuildAchievementsScreen(EngineCore& core, const ScreenContent& content,
                                    std::function<void()> on_close) {
  // The catalogue and the progress map must both be set. They are read only during this call, as
  // the texts are copied into the components, so the content may be a temporary.
  const auto& list = content.catalogue->achievements;
  size_t unlocked = 0;
  for (const CatalogueEntry& e : list) {
    auto it = content.progress->find(e.id);
    if (it != content.progress->end() && it->second >= 100) ++unlocked;
  }
  std::string subtitle = content.signed_in ? std::to_string(unlocked) + " of " +
                                                 std::to_string(list.size()) + " unlocked"
                                           : "Signed out: new progress is not recorded";
  // An empty list wins over the sign-in state, so "0 of 0 unlocked" never appears.
  if (list.empty()) subtitle = "This game has no achievements";
  GameObject* root = nullptr;
  GameObject* panel =
      Frame(core, "GameServicesAchievements", "Achievements", subtitle, std::move(on_close), root);

  // The list scrolls between the subtitle and the Close button.
  GameObject* view =
      Element(core, "List", panel, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -15}, {-60, -430}});
  view->AddComponent<Image>()->color = Color::Clear();  // catches drags between rows
  view->AddComponent<Mask>();
  auto* scroll = view->AddComponent<ScrollRect>();
  // The content is as tall as all rows together, which gives the view its scrolling range: 10
  // achievements make 1680 units.
  GameObject* rows = Element(
      core, "Content", view,
      {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kRowHeight * static_cast<float>(list.size())}});
  scroll->content = rows->GetComponent<RectTransform>();
  scroll->viewport = view->GetComponent<RectTransform>();

  for (size_t i = 0; i < list.size(); ++i) {
    const CatalogueEntry& e = list[i];
    auto it = content.progress->find(e.id);
    // An id without an entry in the map has no progress yet and shows as locked.
    double percent = it == content.progress->end() ? 0 : it->second;
    bool done = percent >= 100;
    // Row i hangs 168 * i below the top of the content, so row 2 sits at -336. Its height of 156
    // leaves a gap of 12 before the next row.
    GameObject* row = Element(core, "Row", rows,
                              {{0, 1},
                               {1, 1},
                               {0.5f, 1},
                               {0, -kRowHeight * static_cast<float>(i)},
                               {0, kRowHeight - 12}});
    row->set_name("Achievement " + e.id);
    row->AddComponent<Image>()->sprite = done ? "gs_row_unlocked" : "gs_row";
    Element(core, "Icon", row, {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {24, 0}, {104, 104}})
        ->AddComponent<Image>()
        ->sprite = done ? "achievement_unlocked" : "achievement_locked";
    // The icon ends at 24 + 104 = 128, so the texts start at 150. Taking 370 off the width leaves
    // 220 on the right for the state.
    AddText(core, "Title", row, {{0, 1}, {1, 1}, {0, 1}, {150, -14}, {-370, 56}}, e.title, 40, kInk,
            TextAlignment::kLeft);
    // In a row 156 high this box is 74 high and starts 12 above the bottom. It ends at 86, exactly
    // where the title box begins: 156 - 14 - 56.
    AddText(core, "Description", row, {{0, 0}, {1, 1}, {0, 0}, {150, 12}, {-370, -82}},
            e.description, 28, kMuted, TextAlignment::kLeft);
    AddText(core, "State", row, {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-24, 0}, {200, 60}},
            AchievementStateText(percent), 32, done ? kGold : kMuted, TextAlignment::kRight);
  }
  return root;
}

// Unlike the achievements screen, this one does not read the progress map.
GameObject* BuildLeaderboardScreen(EngineCore& core, const ScreenContent& content,
                                   std::function<void()> on_close) {
  const auto& boards = content.catalogue->leaderboards;
  std::string subtitle = content.signed_in ? "Scores of the players you know" : "Signed out";
  if (boards.empty()) subtitle = "This game has no leaderboards";
  GameObject* root = nullptr;
  GameObject* panel =
      Frame(core, "GameServicesLeaderboard", "Leaderboard", subtitle, std::move(on_close), root);
  // Cards are 300 high and 330 apart, which leaves 30 between them. The panel does not scroll
  // here, so boards after the fourth are not shown; the fourth starts at -1250 and ends 1550 below
  // the panel's top.
  for (size_t i = 0; i < boards.size() && i < 4; ++i) {
    float top = -260 - 330 * static_cast<float>(i);
    GameObject* card =
        Element(core, "Board", panel, {{0, 1}, {1, 1}, {0.5f, 1}, {0, top}, {-60, 300}});
    card->set_name("Leaderboard " + boards[i].id);
    card->AddComponent<Image>()->sprite = "gs_row";
    AddText(core, "Title", card, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -24}, {-60, 70}}, boards[i].title,
            46, kInk);
    // No score is ever posted to a board of the local platform.
    AddText(core, "Empty", card, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -30}, {-60, -120}},
            "No scores yet", 40, kMuted);
  }
  return root;
}

}  // namespace platform

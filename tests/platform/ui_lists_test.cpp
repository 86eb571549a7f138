// Long lists in the UI: the grid layout, scrolling over the grid's extent,
// masks that skip what lies outside them, and one-line texts cut with an
// ellipsis.
#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/render/font.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::GridLayout;
using platform::RectTransform;
using platform::Vec2;

namespace {

class UiListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    engine->screen().SetSize(1080, 1920);
    canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<RectTransform>()->Stretch();
  }

  GameObject* Ui(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject* o = engine->CreateObject(name, parent);
    o->AddComponent<RectTransform>()->Place(anchor, pos, size);
    return o;
  }
  // A 600 x 800 viewport with a mask, and a grid under it anchored at its
  // top, `cells` cells of 250 x 300 in two columns.
  GridLayout* MaskedGrid(int cells) {
    viewport = Ui("Viewport", canvas, {0.5f, 0.5f}, {0, 0}, {600, 800});
    viewport->AddComponent<platform::Image>();
    viewport->AddComponent<platform::Mask>();
    scroll = viewport->AddComponent<platform::ScrollRect>();
    GameObject* content = Ui("Content", viewport, {0.5f, 1}, {0, 0}, {600, 0});
    content->GetComponent<RectTransform>()->pivot = {0.5f, 1};
    scroll->content = content->GetComponent<RectTransform>();
    auto* grid = content->AddComponent<GridLayout>();
    grid->cellSize = {250, 300};
    grid->spacing = {20, 40};
    grid->padding = {30, 30, 10, 10};
    grid->count = 2;
    for (int i = 0; i < cells; ++i) {
      GameObject* cell = Ui("Cell" + std::to_string(i), content, {0.5f, 0.5f}, {0, 0}, {10, 10});
      cell->AddComponent<platform::Image>();
      cell->AddComponent<platform::Button>();
    }
    return grid;
  }
  // The cell on top at a point of the screen (pixels from the bottom-left).
  std::string HitAt(Vec2 p) {
    auto hits = engine->ui().Raycast(p);
    return hits.empty() ? "" : hits.front().object->name();
  }

  testing_support::TestEngine engine;
  GameObject* canvas = nullptr;
  GameObject* viewport = nullptr;
  platform::ScrollRect* scroll = nullptr;
};

TEST_F(UiListsTest, AGridPlacesCellsInRowsFromItsTopLeftAndFitsItsHeight) {
  GridLayout* grid = MaskedGrid(5);
  engine->Step();
  auto* content = grid->gameObject().GetComponent<RectTransform>();
  // Three rows of 300 with two gaps of 40 and the padding: 10 + 980 + 10.
  EXPECT_FLOAT_EQ(content->sizeDelta.y, 1000);
  // The viewport's top-left is at (240, 1360) on the screen.
  struct Case {
    int cell;
    float x, y;  // centre on the screen
  } cases[] = {{0, 240 + 30 + 125, 1360 - 10 - 150},
               {1, 240 + 30 + 250 + 20 + 125, 1360 - 10 - 150},
               {2, 240 + 30 + 125, 1360 - 10 - 300 - 40 - 150},
               {4, 240 + 30 + 125, 1360 - 10 - 2 * 340 - 150}};
  for (const Case& c : cases) {
    auto frame = engine->ui().FrameOf(*grid->gameObject().child(static_cast<size_t>(c.cell)));
    EXPECT_NEAR(frame.ScreenCenter().x, c.x, 0.01f) << c.cell;
    EXPECT_NEAR(frame.ScreenCenter().y, c.y, 0.01f) << c.cell;
    EXPECT_NEAR(frame.ScreenRect().width, 250, 0.01f);
  }
}

TEST_F(UiListsTest, AGridOfColumnsGrowsSidewaysAndSkipsHiddenCells) {
  GameObject* strip = Ui("Strip", canvas, {0, 0.5f}, {0, 0}, {0, 200});
  strip->GetComponent<RectTransform>()->pivot = {0, 0.5f};
  auto* grid = strip->AddComponent<GridLayout>();
  grid->fill = GridLayout::Fill::kColumns;
  grid->cellSize = {180, 180};
  grid->spacing = {10, 0};
  for (int i = 0; i < 4; ++i) Ui("Cell" + std::to_string(i), strip, {0.5f, 0.5f}, {0, 0}, {1, 1});
  strip->child(1)->SetActive(false);
  grid->Arrange();
  EXPECT_FLOAT_EQ(strip->GetComponent<RectTransform>()->sizeDelta.x, 3 * 180 + 2 * 10);
  EXPECT_FLOAT_EQ(engine->ui().FrameOf(*strip->child(2)).ScreenCenter().x, 180 + 10 + 90);
  // Shown again, the next frame makes room for it.
  strip->child(1)->SetActive(true);
  engine->Step();
  EXPECT_FLOAT_EQ(strip->GetComponent<RectTransform>()->sizeDelta.x, 4 * 180 + 3 * 10);
  // Cells added while the strip is hidden are in place as soon as it shows,
  // before any frame draws it.
  strip->SetActive(false);
  Ui("Cell4", strip, {0.5f, 0.5f}, {0, 0}, {1, 1});
  strip->SetActive(true);
  EXPECT_FLOAT_EQ(strip->GetComponent<RectTransform>()->sizeDelta.x, 5 * 180 + 4 * 10);
  EXPECT_FLOAT_EQ(engine->ui().FrameOf(*strip->child(4)).ScreenCenter().x, 4 * 190 + 90);
}

TEST_F(UiListsTest, ScrollingStopsAtTheGridsLastRow) {
  GridLayout* grid = MaskedGrid(9);  // five rows: 10 + 5 * 300 + 4 * 40 + 10 = 1680
  engine->Step();
  auto* content = grid->gameObject().GetComponent<RectTransform>();
  scroll->Scroll({0, 5000});
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 1680 - 800);
  scroll->Scroll({0, -5000});
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0);
}

TEST_F(UiListsTest, CellsScrolledOutOfTheMaskAreNotHitAndNotVisited) {
  MaskedGrid(40);
  engine->Step();
  // The first cell sits under the viewport's top-left; cell 39 is far below.
  EXPECT_EQ(HitAt({240 + 30 + 125, 1360 - 10 - 150}), "Cell0");
  int visited = 0;
  for (const auto* c : engine->ui().RootCanvases())
    platform::WalkCanvas(*c, {1080, 1920}, [&](const platform::UiVisit&) { ++visited; });
  // The canvas, the viewport, the content and the cells of three rows.
  EXPECT_LE(visited, 3 + 6);
  // Beneath the viewport nothing of the list is hit, though cells lie there.
  EXPECT_EQ(HitAt({240 + 30 + 125, 1360 - 900}), "");
  scroll->Scroll({0, 10 * 340});
  engine->Step();
  EXPECT_EQ(HitAt({240 + 30 + 125, 1360 - 10 - 150}), "Cell20");
}

TEST(FontLine, ALongLineIsCutWithAnEllipsisToItsWidth) {
  auto bytes = platform::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(bytes) << "the DejaVu font is one of the build's packages";
  auto font = platform::Font::Load(*bytes);
  ASSERT_TRUE(font);
  struct Case {
    std::string text;
    float width;
    bool cut;
  } cases[] = {{"Anna", 400, false},
               {"Anna in her red dress at the studio, summer 2024", 400, true},
               {"Line one\nline two\tand a tab", 2000, false},
               {"<b>not bold</b> &amp;", 2000, false},
               {"WWWWWWWWWWWWWWWWWWWWWWWWWWWW", 120, true}};
  const size_t ellipsis_glyphs = 1;
  for (const Case& c : cases) {
    auto line = font->LayoutLine(c.text, 40, c.width);
    EXPECT_LE(line.width, c.cut ? c.width + 0.01f : 1e9f) << c.text;
    size_t shown = 0;
    for (uint32_t code : platform::DecodeUtf8(c.text)) shown += code > ' ' ? 1 : 0;
    if (c.cut) {
      EXPECT_LT(line.glyphs.size(), shown + ellipsis_glyphs) << c.text;
    } else {
      // Every visible character, markup and control characters as they are
      // (shown as blanks), on one line.
      EXPECT_EQ(line.glyphs.size(), shown) << c.text;
    }
  }
  // Newlines do not break the line: one line as wide as the text with blanks.
  EXPECT_NEAR(font->LayoutLine("a\nb", 40, 0).width, font->LayoutLine("a b", 40, 0).width, 1e-4f);
}

}  // namespace

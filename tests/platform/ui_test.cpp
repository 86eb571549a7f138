// The UI toolkit: layout in reference pixels, the ray cast, and touches
// turned into clicks, drags and stick values.
#include <gtest/gtest.h>

#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::Button;
using platform::GameObject;
using platform::RectTransform;
using platform::Vec2;

namespace {

// Builds small widget trees under one stretched canvas and checks where they land on the screen,
// what a ray cast finds and how touches act on them. Tests give positions as offsets from the
// centre in reference pixels, and Screen halves them because SetUp makes the screen half the
// reference size. A test sends input events, runs frames and only then looks at the widget.
// GoogleTest builds a new fixture, with its own engine and canvas, for each test, so no widget or
// finger carries over.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    engine->screen().SetSize(540, 960);  // half the reference size
    canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<RectTransform>()->Stretch();
  }

  // The position is measured from the anchor, a fraction of the parent: {1, 1} is its top-right
  // corner and {0.5f, 0.5f} its centre.
  GameObject* Ui(const char* name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject* o = engine->CreateObject(name, parent);
    o->AddComponent<RectTransform>()->Place(anchor, pos, size);
    return o;
  }
  // The listener keeps the pointer and not the count, so the int it points to must still be alive
  // whenever a tap is played.
  Button* MakeButton(const char* name, GameObject* parent, Vec2 pos, Vec2 size, int* clicks) {
    GameObject* o = Ui(name, parent, {0.5f, 0.5f}, pos, size);
    o->AddComponent<platform::Image>();
    auto* b = o->AddComponent<Button>();
    b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  // Screen pixels (origin bottom-left) of a reference-pixel offset from the centre.
  Vec2 Screen(Vec2 reference_offset) { return Vec2(270, 480) + reference_offset * 0.5f; }
  // Press and release both go in before a frame runs, so even a tap shorter than one frame has to
  // count as a click.
  void Tap(Vec2 p, int finger = 0) {
    engine->input().TouchDown(finger, p);
    engine->input().TouchUp(finger, p);
    engine->RunFrames(2);
  }

  testing_support::TestEngine engine;
  GameObject* canvas = nullptr;
};

TEST_F(UiTest, LayoutIsInReferencePixelsScaledToTheScreen) {
  // The centre lies at (1080 - 100, 1920 - 100) = (980, 1820) in reference pixels, so the
  // bottom-left corner is at (880, 1770), which is (440, 885) on the screen.
  GameObject* box = Ui("Box", canvas, {1, 1}, {-100, -100}, {200, 100});
  auto frame = engine->ui().FrameOf(*box);
  ASSERT_TRUE(frame.valid);
  EXPECT_FLOAT_EQ(frame.scale, 0.5f);
  platform::Rect r = frame.ScreenRect();
  // Anchored at the top-right corner, 100 reference pixels in.
  EXPECT_FLOAT_EQ(r.x, (1080 - 100 - 100) * 0.5f);
  EXPECT_FLOAT_EQ(r.y, (1920 - 100 - 50) * 0.5f);
  EXPECT_FLOAT_EQ(r.width, 100);
  EXPECT_FLOAT_EQ(r.height, 50);
  GameObject* inner = Ui("Inner", box, {0, 0}, {0, 0}, {0, 0});
  // A stretched child takes its parent's whole area, so the zero size given to Ui must not show in
  // its frame.
  inner->GetComponent<RectTransform>()->Stretch();
  EXPECT_EQ(engine->ui().FrameOf(*inner).ScreenRect(), r);
}

TEST_F(UiTest, TheRayCastListsElementsTopmostFirst) {
  int clicks = 0;
  MakeButton("Under", canvas, {0, 0}, {400, 400}, &clicks);
  MakeButton("Over", canvas, {100, 0}, {400, 400}, &clicks);
  // Sideways, Under covers -200 to 200 and Over -100 to 300, so 50 lies in both and -150 in Under
  // alone. The canvas has no Image and does not add to the count.
  auto hits = engine->ui().Raycast(Screen({50, 0}));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].object->name(), "Over");
  EXPECT_EQ(hits[1].object->name(), "Under");
  EXPECT_EQ(engine->ui().Raycast(Screen({-150, 0})).size(), 1u);
  EXPECT_TRUE(engine->ui().Raycast(Screen({0, 400})).empty());
}

TEST_F(UiTest, ATapClicksTheButtonOnTopOnly) {
  int under = 0, over = 0;
  MakeButton("Under", canvas, {0, 0}, {400, 400}, &under);
  MakeButton("Over", canvas, {100, 0}, {400, 400}, &over);
  Tap(Screen({50, 0}));
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  // This point misses Over, which shows that Under stayed at zero before because it was covered
  // and not because it cannot be clicked.
  Tap(Screen({-150, 0}));
  EXPECT_EQ(under, 1);
}

TEST_F(UiTest, TheMousesLeftButtonClicksLikeAFinger) {
  int clicks = 0;
  MakeButton("B", canvas, {0, 0}, {200, 200}, &clicks);
  engine->input().PointerMove(Screen({0, 0}));
  engine->input().PointerButton(0, true);
  engine->input().PointerButton(0, false);
  engine->RunFrames(2);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, PressAndReleaseMustHappenOverTheSameButton) {
  int a = 0, b = 0;
  MakeButton("A", canvas, {-300, 0}, {200, 200}, &a);
  MakeButton("B", canvas, {300, 0}, {200, 200}, &b);
  engine->input().TouchDown(0, Screen({-300, 0}));
  // The frame between the events lets the press be handled over A before the finger moves to B.
  engine->Step();
  engine->input().TouchMove(0, Screen({300, 0}));
  engine->Step();
  engine->input().TouchUp(0, Screen({300, 0}));
  engine->RunFrames(2);
  EXPECT_EQ(a + b, 0);
}

// Each state is undone before the next one is tried, so a zero count can be blamed on that state
// alone. The last tap shows that the button still works after all of them.
TEST_F(UiTest, NonTappableHiddenOrDisabledCanvasButtonsDoNotClick) {
  int clicks = 0;
  Button* b = MakeButton("B", canvas, {0, 0}, {200, 200}, &clicks);
  b->interactable = false;
  Tap(Screen({0, 0}));
  EXPECT_EQ(clicks, 0);
  b->interactable = true;
  canvas->GetComponent<platform::Canvas>()->set_enabled(false);
  Tap(Screen({0, 0}));
  EXPECT_EQ(clicks, 0);
  canvas->GetComponent<platform::Canvas>()->set_enabled(true);
  b->gameObject().SetActive(false);
  Tap(Screen({0, 0}));
  EXPECT_EQ(clicks, 0);
  b->gameObject().SetActive(true);
  Tap(Screen({0, 0}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, AHigherCanvasCoversALowerOne) {
  int low = 0, high = 0;
  MakeButton("Low", canvas, {0, 0}, {200, 200}, &low);
  GameObject* top = engine->CreateObject("Top");
  top->AddComponent<platform::Canvas>()->sortingOrder = 5;
  top->AddComponent<RectTransform>()->Stretch();
  MakeButton("High", top, {0, 0}, {200, 200}, &high);
  Tap(Screen({0, 0}));
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 0);
}

TEST_F(UiTest, AScrollViewDragsItsContentAndSwallowsTheTapOnItsButton) {
  GameObject* view = Ui("View", canvas, {0.5f, 0.5f}, {0, 0}, {600, 400});
  view->AddComponent<platform::Image>();
  view->AddComponent<platform::Mask>();
  auto* scroll = view->AddComponent<platform::ScrollRect>();
  // Anchor and pivot are both at the top, so an anchoredPosition.y of 0 lines up the content's top
  // with the view's, and larger values move the content up.
  GameObject* content = Ui("Content", view, {0.5f, 1}, {0, 0}, {600, 1200});
  content->GetComponent<RectTransform>()->pivot = {0.5f, 1};
  scroll->content = content->GetComponent<RectTransform>();
  int clicks = 0;
  Button* b = MakeButton("Item", content, {0, 0}, {500, 150}, &clicks);
  // Replaces the centred placement from MakeButton. The view's top is 200 above the screen's
  // centre, so the item's centre, 100 below that, is at the offset {0, 100} where the finger goes
  // down.
  b->gameObject().GetComponent<RectTransform>()->Place({0.5f, 1}, {0, -100}, {500, 150});

  Vec2 start = Screen({0, 100});
  engine->input().TouchDown(0, start);
  engine->Step();
  engine->input().TouchMove(0, start + Vec2(0, 60));  // 120 reference pixels up
  engine->Step();
  engine->input().TouchUp(0, start + Vec2(0, 60));
  engine->RunFrames(2);
  EXPECT_EQ(clicks, 0);
  EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.y, 120);
  // The content never leaves the viewport's edges.
  scroll->Scroll({0, 5000});
  // The range is the content's height less the view's, 1200 - 400 = 800. A scroll beyond either
  // end stops there instead of being ignored.
  EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.y, 800);
  scroll->Scroll({0, -9000});
  EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.y, 0);
  // Items scrolled out of the viewport do not catch taps.
  scroll->Scroll({0, 800});
  // The item's centre has moved up from 100 to 900, far above the view's top edge at 200, so this
  // tap lands where the item was at first.
  Tap(Screen({0, 100}));
  EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, AStickFollowsTheFingerAndRestsAtZero) {
  GameObject* area = Ui("Stick", canvas, {0.5f, 0.5f}, {0, 0}, {400, 400});
  area->AddComponent<platform::Image>();
  auto* stick = area->AddComponent<platform::Joystick>();
  engine->input().TouchDown(0, Screen({0, 0}));
  engine->Step();
  EXPECT_FLOAT_EQ(stick->Horizontal(), 0);
  engine->input().TouchMove(0, Screen({100, 0}));
  engine->Step();
  // Half of the area is 200 reference pixels, so 100 to the right gives 100 / 200 = 0.5.
  EXPECT_NEAR(stick->Horizontal(), 0.5f, 1e-5);
  EXPECT_NEAR(stick->Vertical(), 0, 1e-5);
  // The finger is now well outside the area, yet the stick goes on following the finger that
  // pressed it.
  engine->input().TouchMove(0, Screen({0, -800}));
  engine->Step();
  EXPECT_NEAR(stick->Vertical(), -1, 1e-5);  // clamped to the rim
  engine->input().TouchUp(0, Screen({0, -800}));
  engine->Step();
  EXPECT_EQ(stick->Direction(), Vec2(0, 0));
}

TEST_F(UiTest, TappingAnInputFieldFocusesItForTyping) {
  GameObject* o = Ui("Name", canvas, {0.5f, 0.5f}, {0, 0}, {600, 120});
  o->AddComponent<platform::Image>();
  auto* field = o->AddComponent<platform::InputField>();
  std::string ended;
  field->onEndEdit = [&](const std::string& s) { ended = s; };
  Tap(Screen({0, 0}));
  EXPECT_TRUE(field->focused());
  engine->ui().TypeText("Anna");
  EXPECT_EQ(field->text(), "Anna");
  // The field reaches only 60 up from the centre, so a tap at 600 misses it, takes the focus away
  // and hands the typed text to onEndEdit.
  Tap(Screen({0, 600}));  // elsewhere: the edit ends
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(ended, "Anna");
}

TEST_F(UiTest, AToggleFlipsOnEachTap) {
  GameObject* o = Ui("Toggle", canvas, {0.5f, 0.5f}, {0, 0}, {200, 200});
  o->AddComponent<platform::Image>();
  auto* toggle = o->AddComponent<platform::Toggle>();
  std::vector<bool> changes;
  toggle->onValueChanged = [&](bool on) { changes.push_back(on); };
  Tap(Screen({0, 0}));
  Tap(Screen({0, 0}));
  // The list holds the order as well as the number of calls: a toggle that starts off reports on
  // first, then off, once per tap.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(UiTest, AnElementTurnedAboutItsPivotIsHitWhereItIsDrawn) {
  GameObject* bar = Ui("Bar", canvas, {0.5f, 0.5f}, {0, 0}, {600, 100});
  bar->AddComponent<platform::Image>();
  bar->transform().SetLocalEulerAngles({0, 0, 90});  // now tall and thin
  // Turned, the bar reaches 300 up but only 50 sideways. Without the turn both answers would be
  // reversed, so a hit test that ignored the rotation would fail here.
  EXPECT_EQ(engine->ui().Raycast(Screen({0, 250})).size(), 1u);
  EXPECT_TRUE(engine->ui().Raycast(Screen({250, 0})).empty());
}

}  // namespace

// The slider and the list layout: a press sets the value at once, a drag
// moves it, a mostly vertical drag inside a scroll view scrolls instead;
// its listeners of both kinds; fill and handle; rows stacked from the top.
#include <gtest/gtest.h>

#include "platform/core/template.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/vertical_layout.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::RectTransform;
using platform::Slider;
using platform::Vec2;

namespace {

// Builds sliders on a canvas, sends them touches through the engine's input and reads back the
// value, the listener calls and the rectangles. The screen is half the reference size, so layout
// is given in reference pixels and Screen turns an offset from the centre into the touch position.
// Down, Move and Up each run one frame, so the interface has handled the touch when they return.
// The last test uses the same canvas for VerticalLayout, whose results also take a frame to
// appear.
class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    engine->screen().SetSize(540, 960);  // half the reference size
    canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<RectTransform>()->Stretch();
  }
  // Places the object by its parent's centre, with offset and size in reference pixels; tests that
  // need another anchor change it afterwards.
  GameObject* Ui(const char* name, GameObject* parent, Vec2 pos, Vec2 size) {
    GameObject* o = engine->CreateObject(name, parent);
    o->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, pos, size);
    return o;
  }
  // A slider 800 reference pixels wide from 10 to 20, with fill and handle.
  Slider* MakeSlider(GameObject* parent, Vec2 pos = {0, 0}) {
    GameObject* o = Ui("Slider", parent, pos, {800, 80});
    o->AddComponent<platform::Image>();
    auto* s = o->AddComponent<Slider>();
    s->minValue = 10;
    s->maxValue = 20;
    GameObject* fill = Ui("Fill", o, {0, 0}, {0, 20});
    // Fill and handle take no touches, so a press on either goes to the slider's own image
    // beneath.
    fill->AddComponent<platform::Image>()->raycastTarget = false;
    GameObject* handle = Ui("Handle", o, {0, 0}, {60, 60});
    handle->AddComponent<platform::Image>()->raycastTarget = false;
    s->fillRect = fill->GetComponent<RectTransform>();
    s->handleRect = handle->GetComponent<RectTransform>();
    // Comes after the range is set, so that the slider starts at its own minimum, and calls no
    // listener.
    s->SetValueWithoutNotify(10);
    return s;
  }
  // Screen pixels (origin bottom-left) of a reference-pixel offset from the centre.
  Vec2 Screen(Vec2 reference_offset) { return Vec2(270, 480) + reference_offset * 0.5f; }
  void Down(Vec2 p) { engine->input().TouchDown(0, p), engine->Step(); }
  void Move(Vec2 p) { engine->input().TouchMove(0, p), engine->Step(); }
  void Up(Vec2 p) { engine->input().TouchUp(0, p), engine->Step(); }

  testing_support::TestEngine engine;
  GameObject* canvas = nullptr;
};

TEST_F(SliderTest, APressSetsTheValueUnderTheFingerAtOnceAndADragMovesIt) {
  Slider* s = MakeSlider(canvas);
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  // The slider reaches from -400 to 400, so 200 is (200 + 400) / 800 = 0.75 of the way: 10 + 0.75
  // * 10 = 17.5.
  Down(Screen({200, 0}));  // three quarters along
  EXPECT_FLOAT_EQ(s->value(), 17.5f);
  ASSERT_EQ(seen.size(), 1u);
  Move(Screen({-200, 10}));
  EXPECT_FLOAT_EQ(s->value(), 12.5f);
  // The finger is far outside the slider now, but the drag still belongs to it and the value stops
  // at the minimum.
  Move(Screen({-900, 0}));  // past the left end
  EXPECT_FLOAT_EQ(s->value(), 10);
  Up(Screen({-900, 0}));
  // Three entries, one for each change: lifting the finger at the same place tells the listeners
  // nothing.
  EXPECT_EQ(seen, (std::vector<float>{17.5f, 12.5f, 10}));
  // Fill and handle show the value.
  s->set_value(15);
  EXPECT_FLOAT_EQ(s->fillRect->anchorMax.x, 0.5f);
  EXPECT_FLOAT_EQ(s->handleRect->anchorMin.x, 0.5f);
  EXPECT_FLOAT_EQ(s->handleRect->anchorMax.x, 0.5f);
}

TEST_F(SliderTest, ValuesAreClampedAndOnlyChangesAreTold) {
  Slider* s = MakeSlider(canvas);
  int told = 0;
  s->onValueChanged.AddListener([&](float) { ++told; });
  // Clamped to 20 and told once. Of the calls that follow, 25 clamps to the same 20, NaN is
  // ignored and SetValueWithoutNotify is silent, so the count stays at 1.
  s->set_value(50);
  EXPECT_FLOAT_EQ(s->value(), 20);
  s->set_value(25);  // still the maximum: no change
  s->set_value(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(s->value(), 20);
  s->SetValueWithoutNotify(11);
  EXPECT_EQ(told, 1);
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0.1f);
  s->maxValue = s->minValue;  // an empty range reads its minimum
  s->set_value(30);
  EXPECT_FLOAT_EQ(s->value(), 10);
  // With minimum and maximum equal there is no range to divide by; the fraction is given as 0.
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0);
}

TEST_F(SliderTest, ASliderThatTakesNoInputKeepsItsValue) {
  Slider* s = MakeSlider(canvas);
  s->interactable = false;
  Down(Screen({300, 0}));
  Move(Screen({350, 0}));
  Up(Screen({350, 0}));
  EXPECT_FLOAT_EQ(s->value(), 10);
  s->interactable = true;
  // Input is allowed again here, so it is the inactive object alone that keeps the press out.
  s->gameObject().SetActive(false);
  Down(Screen({300, 0}));
  Up(Screen({300, 0}));
  EXPECT_FLOAT_EQ(s->value(), 10);
}

// A component that records what it hears. Being a component with a member function, it can be
// named as a scene listener, which a copy then ties to its own Listener.
struct Listener : platform::ComponentBase<Listener> {
  std::vector<float> heard;
  void Heard(float v) { heard.push_back(v); }
};

TEST_F(SliderTest, SceneListenersComeWithATemplateCopyAndRunTimeOnesDoNot) {
  auto tmpl = platform::Template::Build(*engine, "Row", [&](GameObject& root) {
    root.AddComponent<RectTransform>();
    auto* listener = root.AddComponent<Listener>();
    auto* s = root.AddComponent<Slider>();
    // Names a component and its member function, so each copy can find its own counterpart. The
    // lambda added next belongs to the template's slider only and fails the test if a copy ever
    // calls it.
    s->onValueChanged.AddSceneListener(listener, &Listener::Heard);
    s->onValueChanged.AddListener(
        [](float) { FAIL() << "a run-time listener came with the copy"; });
  });
  GameObject* a = engine->Instantiate(*tmpl, canvas);
  GameObject* b = engine->Instantiate(*tmpl, canvas);
  float later = 0;
  a->GetComponent<Slider>()->onValueChanged.AddListener([&](float v) { later = v; });
  a->GetComponent<Slider>()->set_value(0.25f);
  EXPECT_EQ(a->GetComponent<Listener>()->heard,
            (std::vector<float>{0.25f}));  // its own copy's listener
  EXPECT_TRUE(b->GetComponent<Listener>()->heard.empty());
  EXPECT_FLOAT_EQ(later, 0.25f);
  EXPECT_EQ(a->GetComponent<Slider>()->onValueChanged.sceneListenerCount(), 1u);
  // This one is the listener added to the copy above; the template's run-time listener is not
  // among them.
  EXPECT_EQ(a->GetComponent<Slider>()->onValueChanged.listenerCount(), 1u);
}

TEST_F(SliderTest, InAScrollViewAMostlyVerticalDragScrollsAndLeavesTheValue) {
  GameObject* view = Ui("View", canvas, {0, 0}, {900, 600});
  view->AddComponent<platform::Image>();
  view->AddComponent<platform::Mask>();
  auto* scroll = view->AddComponent<platform::ScrollRect>();
  GameObject* content = Ui("Content", view, {0, 0}, {900, 1600});
  auto* content_rect = content->GetComponent<RectTransform>();
  // Anchor and pivot at the top edge make anchoredPosition.y the distance scrolled. The content is
  // 1600 high in a view of 600, which leaves 1000 to scroll.
  content_rect->anchorMin = content_rect->anchorMax = {0.5f, 1};
  content_rect->pivot = {0.5f, 1};
  scroll->content = content_rect;
  Slider* s = MakeSlider(content);
  auto* rect = s->gameObject().GetComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = {0.5f, 1};
  rect->anchoredPosition = {0, -450};

  struct Case {
    const char* gesture;
    float scrolled;  // reference pixels the list is scrolled down before
    Vec2 move;       // reference pixels
    bool scrolls;
    float value;
  };
  // The downward drag starts 200 down the list, since at the top there would be nothing to scroll
  // back to. The moves are added to the screen position unhalved: -200 sideways is 400 reference
  // pixels, from 200 to -200 on the slider, a quarter along, hence 12.5.
  for (const Case& c :
       {Case{"up", 0, {30, 160}, true, 10}, Case{"down-left", 200, {-40, -150}, true, 10},
        Case{"sideways", 0, {-200, 30}, false, 12.5f}}) {
    SCOPED_TRACE(c.gesture);
    scroll->Scroll({0, -5000});  // back to the top
    scroll->Scroll({0, c.scrolled});
    s->SetValueWithoutNotify(10);
    const float before = content_rect->anchoredPosition.y;
    // The view's top is 300 above the centre and the slider 450 below the content's top, so it
    // sits at -150; scrolling by 200 raises it to 50.
    const Vec2 on_slider = Screen({200, 300 - 450 + c.scrolled});  // three quarters along
    Down(on_slider);
    EXPECT_FLOAT_EQ(s->value(), 17.5f);  // the press sets it at once
    Move(on_slider + c.move * 0.5f);
    Move(on_slider + c.move);  // reference offsets of twice their screen size
    Up(on_slider + c.move);
    EXPECT_EQ(content_rect->anchoredPosition.y != before, c.scrolls);
    // A drag that scrolls also takes back what the press did: the value returns from 17.5 to the
    // 10 it had before.
    EXPECT_FLOAT_EQ(s->value(), c.value);
  }
}

TEST_F(SliderTest, AListLayoutStacksItsShownRowsFromTheTopAndTakesTheirHeight) {
  GameObject* list = Ui("List", canvas, {0, 0}, {600, 0});
  auto* layout = list->AddComponent<platform::VerticalLayout>();
  layout->spacing = 10;
  layout->paddingTop = 5;
  layout->paddingBottom = 20;
  layout->fitHeight = true;
  GameObject* a = Ui("A", list, {0, 0}, {600, 100});
  GameObject* hidden = Ui("Hidden", list, {0, 0}, {600, 999});
  hidden->SetActive(false);
  GameObject* b = Ui("B", list, {0, 0}, {600, 50});
  engine->Step();
  EXPECT_FLOAT_EQ(a->GetComponent<RectTransform>()->anchoredPosition.y, -5);
  // The top padding, A's height and one spacing: 5 + 100 + 10 = 115. The hidden row adds neither
  // its height nor a spacing.
  EXPECT_FLOAT_EQ(b->GetComponent<RectTransform>()->anchoredPosition.y, -115);
  EXPECT_FLOAT_EQ(list->GetComponent<RectTransform>()->sizeDelta.y, 5 + 100 + 10 + 50 + 20);
  // The rows' top edges sit where the layout puts them on the screen.
  const platform::Rect list_rect = engine->ui().FrameOf(*list).ScreenRect();
  const platform::Rect b_rect = engine->ui().FrameOf(*b).ScreenRect();
  // Screen y grows upwards, so y + height is a top edge, and 115 reference pixels are 57.5 on this
  // half-size screen.
  EXPECT_FLOAT_EQ(b_rect.y + b_rect.height, list_rect.y + list_rect.height - 115 * 0.5f);
  hidden->SetActive(true);
  engine->Step();
  EXPECT_FLOAT_EQ(b->GetComponent<RectTransform>()->anchoredPosition.y, -(5 + 100 + 10 + 999 + 10));
}

}  // namespace

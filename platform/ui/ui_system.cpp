/*
 * Keeps the list of live canvases, finds what lies under a point and turns touches into handler
 * calls. ProcessPointers stores a Press per finger when it goes down, holding the components that
 * will take the press and the drag; later phases look it up by finger id, so a finger with no
 * recorded start is ignored. Those components are held weakly and looked up again at each step,
 * since a callback may destroy them. Focus tracks the one input field that receives typed text.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/core/engine_core.h"

namespace platform {

namespace {

// A cross-cast: handlers inherit Component and PointerHandler as separate bases, so a static cast
// cannot link them.
PointerHandler* AsHandler(Component* c) { return c ? dynamic_cast<PointerHandler*>(c) : nullptr; }

bool UnderCanvas(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (p->FindByRole<Canvas>()) return true;
  return false;
}

}  // namespace

Vec2 UiSystem::screenSize() const {
  return {static_cast<float>(core_.screen().width()),
          static_cast<float>(core_.screen().height())};
}

void UiSystem::AddCanvas(Canvas* canvas) {
  // Removing first keeps one entry per canvas and moves a re-enabled one to the end; it also drops
  // expired references.
  RemoveCanvas(canvas);
  canvases_.emplace_back(canvas);
}

void UiSystem::RemoveCanvas(Canvas* canvas) {
  std::erase_if(canvases_, [canvas](const WeakRef<Canvas>& c) { return !c || c.get() == canvas; });
}

std::vector<const Canvas*> UiSystem::RootCanvases() const {
  std::vector<const Canvas*> roots;
  for (const auto& ref : canvases_) {
    const Canvas* c = ref.get();
    if (c && c->isActiveAndEnabled() && !UnderCanvas(c->gameObject())) roots.push_back(c);
  }
  // A stable sort leaves canvases of equal sortingOrder in the order they became live.
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  return roots;
}

std::vector<UiHit> UiSystem::Raycast(Vec2 screen_point) const {
  std::vector<UiHit> hits;
  Vec2 size = screenSize();
  for (const Canvas* canvas : RootCanvases()) {
    float scale = CanvasScale(*canvas, size);
    Vec2 p = screen_point / scale;
    WalkCanvas(*canvas, size, [&](const UiVisit& v) {
      // Leaves only this object; the walk still goes on to its children.
      if (!v.clip.Contains(p)) return;
      for (const auto& c : v.object->components()) {
        if (!c->HasRole<Graphic>()) continue;
        auto* g = static_cast<Graphic*>(c.get());
        if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
        if (v.frame->local.Contains(v.frame->ToLocal(p))) {
          hits.push_back({g, const_cast<GameObject*>(v.object)});
          // One hit per object is enough, however many graphics it carries.
          break;
        }
      }
    });
  }
  // Hits were gathered in drawing order, so reversing puts the last drawn, topmost one first.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

Component* UiSystem::FindHandler(GameObject* from, int interest) const {
  for (GameObject* o = from; o; o = o->parent()) {
    for (const auto& c : o->components()) {
      PointerHandler* h = AsHandler(c.get());
      if (h && (h->pointerInterests() & interest) && c->isActiveAndEnabled()) return c.get();
    }
    // The root canvas's own components have been tried by now, and the search does not climb out
    // of the canvas.
    if (o->FindByRole<Canvas>() && !UnderCanvas(*o)) break;
  }
  return nullptr;
}

PointerEventData UiSystem::MakeEvent(const Touch& t, const Press& p) const {
  PointerEventData e;
  e.pointerId = t.fingerId;
  e.position = t.position;
  e.delta = t.deltaPosition;
  e.pressPosition = p.press_position;
  // The scale comes from the press component if there is one, else from the drag component; with
  // neither it stays 1.
  if (Component* c = p.press ? p.press.get() : p.drag.get()) {
    UiFrame f = FrameOf(c->gameObject());
    if (f.valid) e.canvasScale = f.scale;
  }
  return e;
}

// The mouse's left button takes part as one more finger.
std::vector<Touch> UiSystem::PointersThisFrame() const {
  const Input& input = core_.input();
  std::vector<Touch> pointers = input.touches();
  Touch mouse;
  mouse.fingerId = kMousePointerId;
  mouse.position = input.pointerPosition();
  mouse.deltaPosition = input.pointerDelta();
  if (input.GetMouseButtonDown(0)) {
    mouse.phase = TouchPhase::kBegan;
  } else if (input.GetMouseButtonUp(0)) {
    mouse.phase = TouchPhase::kEnded;
  } else if (input.GetMouseButton(0)) {
    mouse.phase = mouse.deltaPosition != Vec2(0, 0) ? TouchPhase::kMoved : TouchPhase::kStationary;
  } else {
    return pointers;
  }
  pointers.push_back(mouse);
  return pointers;
}

void UiSystem::ProcessPointers() {
  for (const Touch& t : PointersThisFrame()) {
    if (t.phase == TouchPhase::kBegan) {
      Press p;
      p.press_position = t.position;
      auto hits = Raycast(t.position);
      if (!hits.empty()) {
        p.press = FindHandler(hits.front().object, PointerHandler::kPress);
        p.drag = FindHandler(hits.front().object, PointerHandler::kDrag);
      }
      // Stored even when nothing was hit, replacing any leftover press under the same finger id.
      presses_[t.fingerId] = p;
      // A press anywhere but on an input field ends the current edit. A press on a field changes
      // nothing yet, as focus moves on the click.
      if (auto* field = dynamic_cast<InputField*>(p.press.get()); !field) Focus(nullptr);
      if (PointerHandler* h = AsHandler(p.press.get())) h->OnPointerDown(MakeEvent(t, p));
      continue;
    }
    auto it = presses_.find(t.fingerId);
    if (it == presses_.end()) continue;
    Press& p = it->second;
    if (t.phase == TouchPhase::kMoved) {
      PointerHandler* drag = AsHandler(p.drag.get());
      // Distance is measured from the press point, not per frame: three moves of 4 pixels in one
      // direction reach 12 and pass the default threshold of 10.
      if (drag && !p.dragging && glm::length(t.position - p.press_position) >= dragThreshold) {
        p.dragging = true;
        // A button inside a scroll view loses its click once the view starts dragging; a slider
        // that takes both press and drag keeps it.
        if (p.drag.get() != p.press.get()) p.eligible_for_click = false;
        drag->OnBeginDrag(MakeEvent(t, p));
      }
      if (drag && p.dragging) drag->OnDrag(MakeEvent(t, p));
      continue;
    }
    if (t.phase == TouchPhase::kEnded || t.phase == TouchPhase::kCanceled) {
      // Copied because erasing invalidates p, and erased before the callbacks so that they find
      // the finger already released.
      Press done = p;
      presses_.erase(it);
      PointerEventData e = MakeEvent(t, done);
      if (PointerHandler* h = AsHandler(done.press.get())) h->OnPointerUp(e);
      if (PointerHandler* d = AsHandler(done.drag.get()); d && done.dragging) d->OnEndDrag(e);
      // A cancelled touch gets its pointer-up and end of drag but no click, and neither does a
      // press whose component has since been destroyed.
      if (t.phase == TouchPhase::kEnded && done.eligible_for_click && done.press) {
        // Casting again at the release point drops the click when the finger has slid off or
        // something now covers the component.
        auto hits = Raycast(t.position);
        Component* under = hits.empty() ? nullptr
                                         : FindHandler(hits.front().object, PointerHandler::kPress);
        if (under == done.press.get()) AsHandler(under)->OnPointerClick(e);
      }
    }
  }
}

void UiSystem::Focus(InputField* field) {
  // Clicking the field that already has focus must not end its edit.
  if (focused_.get() == field) return;
  if (InputField* old = focused_.get()) {
    old->focused_ = false;
    old->EndEdit();
  }
  focused_ = field;
  if (field) field->focused_ = true;
}

void UiSystem::TypeText(const std::string& text) {
  if (InputField* field = focused_.get()) field->Append(text);
}

}  // namespace platform

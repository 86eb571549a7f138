// ImmediateGui: the immediate-mode GUI (Dear ImGui) run once per frame. Its
// frame logic needs no window: the pointer (or the first touch) and the
// screen size come from the engine, so headless runs and tests can drive it.
// Drawers registered here are called in order inside the GUI frame; the
// renderer draws the resulting draw data last, over everything else.
#pragma once

#include <functional>
#include <vector>

struct ImGuiContext;
struct ImDrawData;

namespace platform {

class EngineCore;

class ImmediateGui {
 public:
  explicit ImmediateGui(EngineCore& core);
  ~ImmediateGui();
  ImmediateGui(const ImmediateGui&) = delete;
  ImmediateGui& operator=(const ImmediateGui&) = delete;

  int AddDrawer(std::function<void()> drawer);
  void RemoveDrawer(int id);
  bool hasDrawers() const { return !drawers_.empty(); }

  // Engine frame point: one GUI frame with every drawer.
  void RunFrame();
  // The last frame's output (for the renderer); null before the first.
  ImDrawData* drawData() const;
  ImGuiContext* context() const { return context_; }
  // Makes this GUI's context current (ImGui calls go to it).
  void MakeCurrent() const;

 private:
  struct Drawer {
    int id;
    std::function<void()> fn;
  };
  EngineCore& core_;
  ImGuiContext* context_ = nullptr;
  std::vector<Drawer> drawers_;
  int next_id_ = 1;
  bool has_frame_ = false;
};

}  // namespace platform

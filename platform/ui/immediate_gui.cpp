/*
 * Runs a private ImGui context beside any other in the process. RunFrame feeds it screen size,
 * time and pointer, calls the registered drawers between NewFrame and Render, and leaves the
 * result for drawData. ImGui works on one global current context, so each entry that touches it
 * selects this one first.
 */
#include "platform/ui/immediate_gui.h"

#include <imgui.h>

#include <algorithm>

#include "platform/core/engine_core.h"
#include "platform/core/primary_pointer.h"

namespace platform {

ImmediateGui::ImmediateGui(EngineCore& core) : core_(core) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no layout file next to the app
  io.LogFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the font atlas
  // Gives the current context back to whoever had it; with none before, this one stays current.
  ImGui::SetCurrentContext(previous ? previous : context_);
}

ImmediateGui::~ImmediateGui() {
  // Cleared first, so that the global pointer is not left on a destroyed context.
  if (ImGui::GetCurrentContext() == context_) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(context_);
}

void ImmediateGui::MakeCurrent() const { ImGui::SetCurrentContext(context_); }

int ImmediateGui::AddDrawer(std::function<void()> drawer) {
  int id = next_id_++;
  drawers_.push_back({id, std::move(drawer)});
  return id;
}

void ImmediateGui::RemoveDrawer(int id) {
  std::erase_if(drawers_, [id](const Drawer& d) { return d.id == id; });
}

void ImmediateGui::RunFrame() {
  MakeCurrent();
  ImGuiIO& io = ImGui::GetIO();
  const Screen& screen = core_.screen();
  io.DisplaySize = ImVec2(static_cast<float>(screen.width()), static_cast<float>(screen.height()));
  float dt = core_.time().unscaledDeltaTime();
  // ImGui requires a positive time step, so a zero delta is replaced.
  io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
  // The primary pointer acts as the mouse; ImGui counts from the top-left.
  const PrimaryPointer pointer = PrimaryPointerOf(core_.input());
  // Flips y: on a screen 720 high, a pointer at 700 becomes 20.
  io.MousePos =
      ImVec2(pointer.position.x, static_cast<float>(screen.height()) - pointer.position.y);
  io.MouseDown[0] = pointer.held;

  ImGui::NewFrame();
  // Copy: a drawer may remove itself.
  std::vector<Drawer> drawers = drawers_;
  for (const Drawer& d : drawers) {
    // A drawer removed by an earlier one in this frame is still in the copy and must not run; one
    // added now waits for the next frame.
    bool still_there = std::any_of(drawers_.begin(), drawers_.end(),
                                   [&](const Drawer& e) { return e.id == d.id; });
    if (still_there) d.fn();
  }
  ImGui::Render();
  has_frame_ = true;
}

ImDrawData* ImmediateGui::drawData() const {
  if (!has_frame_) return nullptr;
  // GetDrawData reads the current context, which stays selected after the call.
  MakeCurrent();
  return ImGui::GetDrawData();
}

}  // namespace platform

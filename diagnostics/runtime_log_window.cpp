/*
 * Keeps a bounded list of log records and draws it through ImGui, with the frame rate in the
 * window title. Records arrive through the log subscription, which lasts from OnCreated to
 * OnDestroyed, while the GUI drawer exists only between OnEnabled and OnDisabled. Update measures
 * the rate; OnGUI draws the list window if it is open, then the toggle. The buttons act after the
 * list has been drawn, so their effect shows in the next frame.
 */
#include "diagnostics/runtime_log_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "platform/engine/engine.h"
#include "platform/ui/immediate_gui.h"

namespace sculptora {

using platform::Color;
using platform::LogType;

const std::map<LogType, Color> RuntimeLogWindow::logTypeColors = {
    {LogType::Error, Color::Red()},     {LogType::Assert, Color::White()},
    {LogType::Warning, Color::Yellow()}, {LogType::Log, Color::White()},
    {LogType::Exception, Color::Red()},
};

namespace {
constexpr int kWindowId = 3333333;
ImVec4 ToImGui(Color c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

void RuntimeLogWindow::OnCreated() {
  engine().DontDestroyOnLoad(&gameObject());
  platform::WeakRef<RuntimeLogWindow> self(this);
  log_subscription_ = engine().log().Subscribe(
      [self](const std::string& message, const std::string& trace, LogType type) {
        if (self) self->HandleLog(message, trace, type);
      });
  fps_timeleft = fps_updateInterval;
}

void RuntimeLogWindow::OnDestroyed() { engine().log().Unsubscribe(log_subscription_); }

void RuntimeLogWindow::HandleLog(const std::string& message, const std::string& stackTrace,
                                 LogType type) {
  logs.push_back({message, stackTrace, type});
  while (logs.size() > kMaxRecords) logs.pop_front();
}

void RuntimeLogWindow::OnEnabled() {
  const platform::Screen& screen = engine().screen();
  float w = static_cast<float>(screen.width()), h = static_cast<float>(screen.height());
  // On a 1920 by 1080 screen u is 54, so the default toggle is 54 by 27 pixels at (24, 90) and the
  // font size is 32 (1080 / 33, cut). These are measured only here, at each enabling.
  float u = h / 20;
  logToggleRect = {horizontalPositionRatio * w, verticalPositionRatio * h,
                   2 * u * guiToggleSizeMlt, u * guiToggleSizeMlt};
  fontSize = static_cast<int>(h / fondDivK);
  platform::WeakRef<RuntimeLogWindow> self(this);
  drawer_ = engine().gui().AddDrawer([self] {
    if (self) self->OnGUI();
  });
}

void RuntimeLogWindow::OnDisabled() {
  engine().gui().RemoveDrawer(drawer_);
  drawer_ = 0;
}

void RuntimeLogWindow::Update() {
  const platform::FrameClock& clock = engine().time();
  float dt = clock.deltaTime();
  if (dt <= 0) return;  // a paused clock has no rate to measure
  fps_timeleft -= dt;
  // The value is the mean of the per-frame rates, not frames over time: frames of 0.125 s and
  // 0.375 s at time scale 1 give (8 + 2.67) / 2 = 5.33, though two frames in half a second would
  // be 4.
  fps_accum += clock.timeScale() / dt;
  fps_frames += 1;
  if (fps_timeleft <= 0) {
    fps_value = fps_accum / fps_frames;
    fps_timeleft = fps_updateInterval;
    fps_accum = 0;
    fps_frames = 0;
  }
}

// The pointers lead into logs, so each holds only until its record is dropped by HandleLog or
// Clear.
std::vector<const RuntimeLogWindow::Log*> RuntimeLogWindow::ShownRecords() const {
  std::vector<const Log*> shown;
  const Log* previous = nullptr;
  // Only the message is compared, not the trace or type: with collapse on, messages A, A, B, A
  // list as A, B, A.
  for (const Log& log : logs) {
    // A record repeating the one before it (shown or not) is hidden.
    bool repeat = collapse && previous && previous->message == log.message;
    previous = &log;
    if (!repeat) shown.push_back(&log);
  }
  return shown;
}

std::optional<platform::Rect> RuntimeLogWindow::ControlRect(const std::string& name) const {
  auto it = control_rects_.find(name);
  if (it == control_rects_.end()) return std::nullopt;
  return it->second;
}

// Must directly follow the control it names, since ImGui reports the rectangle of the last item
// submitted.
void RuntimeLogWindow::RecordControl(const std::string& name) {
  ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  control_rects_[name] = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void RuntimeLogWindow::OnGUI() {
  control_rects_.clear();
  const platform::Screen& screen = engine().screen();
  ImGuiStyle& style = ImGui::GetStyle();
  style.ScrollbarSize = 0.05f * static_cast<float>(screen.width());
  // Titles at half the text size: the global scale sets the titles, each
  // window's own scale doubles its content back to fontSize.
  float base = ImGui::GetIO().Fonts->Fonts.empty() ? 13.0f : ImGui::GetIO().Fonts->Fonts[0]->FontSize;
  // With fontSize 32 and a 13-pixel font this is 16 / 13, and the content's own scale of 2 brings
  // it to 32.
  ImGui::GetIO().FontGlobalScale = std::max(1, fontSize / 2) / base;

  if (isLogWindowOpenned) {
    if (windowRect.width > 0 && windowRect.height > 0) {
      ImGui::SetNextWindowPos({windowRect.x, windowRect.y}, ImGuiCond_Appearing);
      ImGui::SetNextWindowSize({windowRect.width, windowRect.height}, ImGuiCond_Appearing);
    }
    char title[64];
    // ImGui takes the window's identity from the part after ###, so the changing rate in the title
    // does not make a new window each time.
    std::snprintf(title, sizeof title, "log. fps = %.2f###%d", fps_value, kWindowId);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (windowRect.width <= 0 || windowRect.height <= 0) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    ImGui::Begin(title, nullptr, flags);
    ImGui::SetWindowFontScale(2.0f);
    LogWindow(kWindowId);
    ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    windowRect = {pos.x, pos.y, size.x, size.y};
    // The window keeps its scale into the next frame's Begin, which draws
    // the title: back to the global scale, so titles stay at half size.
    ImGui::SetWindowFontScale(1.0f);
    ImGui::End();
  }

  ImGui::SetNextWindowPos({logToggleRect.x, logToggleRect.y});
  ImGui::SetNextWindowSize({logToggleRect.width, logToggleRect.height});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // The default toggle is 27 pixels high on a 1080-pixel screen, below ImGui's default minimum
  // window size of 32, which would enlarge it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::Begin("##log toggle", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGui::SetWindowFontScale(2.0f);
  if (ImGui::Button(isLogWindowOpenned ? "-" : "+", {logToggleRect.width, logToggleRect.height}))
    isLogWindowOpenned = !isLogWindowOpenned;
  RecordControl("toggle");
  ImGui::End();
  ImGui::PopStyleVar(2);
}

void RuntimeLogWindow::ScrollStep(float direction) {
  // Speed grows by the factor at each press: 15 gives 21, then 29.4, up to 225. scroll.y may pass
  // either end here; ImGui limits the real position, which LogWindow later reads back.
  scrollSpeed = std::clamp(scrollSpeed * scrollAccelerationFactor, 0.0f, scrollMaxSpeed);
  scroll.y += direction * scrollSpeed;
  scroll_pending_ = true;
}

void RuntimeLogWindow::LogWindow(int) {
  // Room for the controls under the list, where Up and Down are stacked; a negative child height
  // means all the space left but that much.
  float footer = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetStyle().ItemSpacing.y;
  bool auto_size = windowRect.width <= 0 || windowRect.height <= 0;
  ImGui::BeginChild("records", {auto_size ? 0.8f * static_cast<float>(engine().screen().width()) : 0,
                                auto_size ? 0.5f * static_cast<float>(engine().screen().height())
                                          : -footer});
  // A step of Up or Down reaches the list in the next frame (the GUI applies
  // a scroll target when the list begins); until it has, the list's own
  // position is not read back.
  if (scroll_pending_) {
    ImGui::SetScrollY(scroll.y);
    scroll_pending_ = false;
    // A press in frame 1 sets the target in frame 2, where the old position is still reported; the
    // hold skips that reading, and frame 3 reads the new one.
    readback_hold_ = 1;
  }
  for (const Log* shown : ShownRecords()) {
    const Log& log = *shown;
    auto colour = logTypeColors.find(log.type);
    ImGui::PushStyleColor(ImGuiCol_Text,
                          ToImGui(colour == logTypeColors.end() ? Color::White() : colour->second));
    ImGui::TextUnformatted(log.message.c_str());
    ImGui::TextUnformatted(log.stackTrace.c_str());
    ImGui::PopStyleColor();
  }
  if (readback_hold_ > 0) {
    --readback_hold_;
  } else {
    scroll.y = ImGui::GetScrollY();  // the user may have scrolled the list himself
  }
  ImGui::EndChild();
  ImGui::PushStyleColor(ImGuiCol_Text, ToImGui(Color::White()));

  if (ImGui::Button(clearLabel.c_str())) logs.clear();
  RecordControl("Clear");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", clearTooltip.c_str());
  ImGui::SameLine();
  ImGui::Checkbox(collapseLabel.c_str(), &collapse);
  RecordControl("Collapse");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", collapseTooltip.c_str());
  ImGui::SameLine();
  ImGui::BeginGroup();
  // Must come before the buttons: scrollSpeed starts at 0, and multiplying 0 would never move the
  // list.
  if (scrollSpeed < scrollMinSpeed) scrollSpeed = scrollMinSpeed;
  if (ImGui::Button("Up")) ScrollStep(-1);
  RecordControl("Up");
  if (ImGui::Button("Down")) ScrollStep(+1);
  RecordControl("Down");
  ImGui::EndGroup();
  ImGui::PopStyleColor();
}

}  // namespace sculptora

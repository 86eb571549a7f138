// RuntimeLogWindow: an on-screen console drawn with the immediate-mode GUI.
// It collects every log message from its creation on (also while it is
// disabled), keeps the last kMaxRecords of them, and shows them in a
// scrollable window with the frame rate; a small toggle opens and closes it.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/ui/rect_transform.h"

namespace sculptora {

class RuntimeLogWindow : public platform::ComponentBase<RuntimeLogWindow> {
 public:
  struct Log {
    std::string message;
    std::string stackTrace;
    platform::LogType type;
  };
  // Oldest records go first past this many.
  static constexpr size_t kMaxRecords = 10000;
  static const std::map<platform::LogType, platform::Color> logTypeColors;

  float horizontalPositionRatio = 0.0125f;
  float verticalPositionRatio = 0.083333336f;
  bool isLogWindowOpenned = false;
  // Screen pixels from the top-left corner, as the GUI counts; all 0 lets the
  // window fit its content.
  platform::Rect windowRect{};
  platform::Rect logToggleRect{};
  int fontSize = 12;
  float fondDivK = 33;
  std::deque<Log> logs;
  bool collapse = false;
  std::string clearLabel = "Clear";
  std::string clearTooltip = "Clear the contents of the console.";
  std::string collapseLabel = "Collapse";
  std::string collapseTooltip = "Hide repeated messages.";
  platform::Vec2 scroll{0, 0};
  float scrollSpeed = 0;
  float scrollMinSpeed = 15;
  float scrollMaxSpeed = 225;
  float scrollAccelerationFactor = 1.4f;
  float fps_updateInterval = 0.5f;
  float fps_accum = 0, fps_frames = 0, fps_timeleft = 0, fps_value = 0;
  float guiToggleSizeMlt = 0.5f;

  void HandleLog(const std::string& message, const std::string& stackTrace,
                 platform::LogType type);
  void EnableLogWindow(bool logWindowEnabled) { set_enabled(logWindowEnabled); }
  // The window's content.
  void LogWindow(int windowID);
  // The records the window lists, oldest first, after the collapse rule.
  std::vector<const Log*> ShownRecords() const;
  // Where a control ("toggle", "Clear", "Collapse", "Up", "Down") was drawn in
  // the last GUI frame, in screen pixels from the top-left.
  std::optional<platform::Rect> ControlRect(const std::string& name) const;

  void OnCreated() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void Update() override;
  void OnDestroyed() override;

 private:
  void OnGUI();
  void RecordControl(const std::string& name);
  void ScrollStep(float direction);

  int log_subscription_ = 0;
  int drawer_ = 0;
  std::map<std::string, platform::Rect> control_rects_;
  bool scroll_pending_ = false;
  int readback_hold_ = 0;
};

}  // namespace sculptora

// RacePicker: the avatar editor's row of races — those the race library
// holds and the avatar figures of the catalogue (by their titles). Picking
// one changes the avatar's race, keeping the shape values and colours the
// new race also has; a race not at hand is fetched first, with the
// download overlay's progress, and one that cannot be had shows the error
// pop-up (whose Retry tries it again) and leaves the race as it was.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"

namespace platform {
class Avatar;
}

namespace sculptora {

class RacePicker : public platform::ComponentBase<RacePicker> {
 public:
  struct Choice {
    std::string race;
    std::string title;
  };

  // Set in the scene: the avatar, the row the buttons go in, and one
  // button (a Button with a "Label" text; its Image shows the selection).
  platform::WeakRef<platform::Avatar> avatar;
  platform::WeakRef<platform::GameObject> list;
  std::shared_ptr<platform::Template> raceButtonTemplate;
  std::string chosenSprite = "chip_selected";
  std::string otherSprite = "chip";
  float buttonGap = 20;

  const std::vector<Choice>& choices() const { return choices_; }
  bool fetching() const { return fetching_; }
  void Choose(const std::string& race);

  void Start() override;
  void Update() override;
  void OnDestroyed() override;

 private:
  void Build();
  void Fetched(const std::string& race, bool ok, const std::string& why);

  std::vector<Choice> choices_;
  std::vector<platform::WeakRef<platform::GameObject>> buttons_;
  bool fetching_ = false;
  bool retry_taken_ = false;
  std::function<void()> previous_retry_;
};

}  // namespace sculptora

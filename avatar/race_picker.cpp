/*
 * Builds a row of buttons, one for each race known to the avatar's library or the catalogue, and
 * changes the avatar's race on a click. Build runs from Start and fills choices_ and buttons_ in
 * the same order, which Update needs to match them by index. Choose changes the race at once if it
 * is at hand; otherwise it starts a fetch that ends in Fetched.
 */
#include "avatar/race_picker.h"

#include <algorithm>

#include "account/api_controller.h"
#include "avatar/race_fetch.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/avatar_race.h"
#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/race_library.h"
#include "platform/core/text.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"
#include "shell/loading_canvas.h"

namespace sculptora {

void RacePicker::Start() { Build(); }

void RacePicker::Build() {
  platform::Avatar* a = avatar.get();
  platform::RaceLibrary* library = a ? a->library() : nullptr;
  if (library)
    for (const std::string& race : library->RaceNames()) {
      auto made = library->Get(race);
      const std::string title =
          made && !made->editing().title.empty() ? made->editing().title : race;
      choices_.push_back({race, title});
    }
  // The catalogue's avatar figures are races by their lower-cased names.
  if (APIController::Instance)
    for (const ModelItem& item : APIController::Instance->ModelsDatabase) {
      if (item.isRaw != 0) continue;
      const std::string race = platform::ToLowerAscii(item.name);
      if (!platform::IsPlainName(race) || race.find('{') != std::string::npos) continue;
      const std::string title = item.title.empty() ? race : item.title;
      // A race the library already gave keeps its one entry and its place in the row, and takes
      // the catalogue's title.
      auto known = std::find_if(choices_.begin(), choices_.end(),
                                [&](const Choice& c) { return c.race == race; });
      if (known == choices_.end())
        choices_.push_back({race, title});
      else
        known->title = title;
    }
  platform::GameObject* row = list.get();
  // Without a row or template buttons_ stays empty while choices_ is filled, which is why Update
  // checks both sizes.
  if (!row || !raceButtonTemplate) return;
  float x = 0;
  for (const Choice& choice : choices_) {
    platform::GameObject* button = engine().Instantiate(*raceButtonTemplate, row);
    button->set_name("Race_" + choice.race);
    if (auto* label = button->GetComponentInChildren<platform::Text>()) label->text = choice.title;
    if (auto* rect = button->GetComponent<platform::RectTransform>()) {
      // Anchor and pivot sit at the left edge, half-way up, so x counts from the row's left end to
      // the button's left edge.
      rect->anchorMin = rect->anchorMax = {0, 0.5f};
      rect->pivot = {0, 0.5f};
      rect->anchoredPosition = {x, 0};
      // With buttons 100 wide and a gap of 10 the places are 0, 110 and 220, and x ends at 330;
      // the row is then made 320 wide, without the last gap.
      x += rect->sizeDelta.x + buttonGap;
    }
    if (auto* b = button->GetComponent<platform::Button>())
      b->onClick.AddListener([this, race = choice.race] { Choose(race); });
    // Added even when the entry has no Button, so that index i means the same race in both lists.
    buttons_.emplace_back(button);
  }
  if (auto* rect = row->GetComponent<platform::RectTransform>(); rect && x > 0)
    rect->sizeDelta.x = x - buttonGap;
}

void RacePicker::Update() {
  const platform::Avatar* a = avatar.get();
  const std::string active = a ? a->activeRace() : std::string();
  for (size_t i = 0; i < buttons_.size() && i < choices_.size(); ++i)
    if (platform::GameObject* b = buttons_[i].get())
      if (auto* image = b->GetComponent<platform::Image>())
        image->sprite = choices_[i].race == active ? chosenSprite : otherSprite;
}

void RacePicker::Choose(const std::string& race) {
  platform::Avatar* a = avatar.get();
  // One fetch runs at a time: clicks during it are dropped, not queued.
  if (!a || fetching_ || race == a->activeRace()) return;
  platform::RaceLibrary* library = a->library();
  if (!library) return;
  if (RaceAtHand(*library, race)) {
    a->ChangeRace(race, platform::RaceChangeOptions::kKeepValues);
    return;
  }
  // Set before the task starts, because FetchRace can call done before its first wait; if that
  // happened inside StartTask, setting the flag afterwards would leave it on for good.
  fetching_ = true;
  // The callback may hold a plain this because the task runs on this component and is killed with
  // it.
  StartTask(FetchRace(library, race,
                      [this, race](bool ok, const std::string& why) { Fetched(race, ok, why); }));
}

void RacePicker::Fetched(const std::string& race, bool ok, const std::string& why) {
  // Cleared on success and failure alike, or Choose would turn down each later click and the
  // Retry.
  fetching_ = false;
  if (ok) {
    // The avatar may have gone during the download, so it is looked up anew.
    if (platform::Avatar* a = avatar.get())
      a->ChangeRace(race, platform::RaceChangeOptions::kKeepValues);
    return;
  }
  engine().log().Error("Avatar editor: the race \"" + race + "\" cannot be had: " + why);
  LoadingCanvas* loader = LoadingCanvas::Instance.get();
  if (!loader) return;
  // The pop-up's Retry tries this race again while the editor is open.
  if (!retry_taken_) {
    // Saved at the first failure only: at a second one the slot holds this picker's own action,
    // and saving that would lose the one to put back.
    previous_retry_ = loader->retryLastAssetItem;
    retry_taken_ = true;
  }
  // Holds a weak reference and its own copy of the name, so a Retry after the editor has closed
  // does nothing.
  loader->retryLastAssetItem = [self = platform::WeakRef<RacePicker>(this), race] {
    if (self) self->Choose(race);
  };
  loader->ErrorPopupStatus(true);
}

void RacePicker::OnDestroyed() {
  // Without a failure the slot was never taken, and writing previous_retry_ would wipe an action
  // that belongs to other code.
  if (retry_taken_ && LoadingCanvas::Instance)
    LoadingCanvas::Instance->retryLastAssetItem = previous_retry_;
}

}  // namespace sculptora

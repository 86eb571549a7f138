// CharacterEditorUIManager: the avatar editor's own part of its screen —
// the save button, the load button that opens and closes the list of saved
// avatars, the message line and the name field. SaveLoadManager drives it:
// it hands over the save action, has it make one list entry (a
// ButtonLoader) per recipe file and shows what a save or load came to.
//
// Each message (success or failure) empties the name field and starts a
// HideMessage task that empties the line 1.5 s later; a newer message does
// not cancel an older task, so two saves 1 s apart leave the second
// message up for only half a second.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class CharacterEditorUIManager : public platform::ComponentBase<CharacterEditorUIManager> {
 public:
  // Set in the scene.
  platform::WeakRef<platform::Button> _saveBtn;
  platform::WeakRef<platform::Button> _loadBtn;
  platform::WeakRef<platform::GameObject> _loadPanel;
  platform::WeakRef<platform::InputField> _InputFieldFileName;
  platform::WeakRef<platform::Text> _errorText;
  platform::WeakRef<platform::GameObject> _loadBtnsParent;
  std::shared_ptr<platform::Template> _loadBtnTemplate;
  // Shown while the list has no entry ("No saved avatars yet").
  platform::WeakRef<platform::GameObject> emptyListNote;

  static constexpr float kMessageSeconds = 1.5f;
  static constexpr platform::Color kSuccessColour{0, 1, 0, 1};
  static constexpr platform::Color kFailureColour{1, 0, 0, 1};

  void InitButtons(std::function<void()> saveAction);
  void CreateLoadButtons(const std::vector<std::string>& paths);
  void ShowSuccesFileSaving(const std::string& fileName);
  void ShowErrorFileSaving(const std::string& fileName);
  // A save or load that did not happen, in red, as the other messages go.
  void ShowFailure(const std::string& message);
  void ClearErrorMessage();
  std::string GetInputedFileName() const;
  void ChangeLoadPanelState();

  void Start() override;
  void Update() override;

 private:
  void ShowMessage(platform::Color colour, std::string text);
  platform::Task HideMessage();
};

}  // namespace sculptora

/*
 * Wires the buttons of the avatar editor's screen, fills its list of saved avatars and shows timed
 * messages. Success and failure calls go through ShowMessage, which starts the task that empties
 * the line later. Update looks at the list's children each frame to decide whether the empty-list
 * note shows.
 */
#include "avatar/character_editor_ui_manager.h"

#include "avatar/button_loader.h"
#include "platform/engine/engine.h"

namespace sculptora {

void CharacterEditorUIManager::Start() {
  if (_loadBtn) _loadBtn->onClick.AddListener([this] { ChangeLoadPanelState(); });
}

void CharacterEditorUIManager::InitButtons(std::function<void()> saveAction) {
  if (!_saveBtn) {
    engine().log().Info("_saveBtn not asigned");
    return;
  }
  // Adds to the button's listeners and replaces none, so a second call would make one click run
  // both actions.
  _saveBtn->onClick.AddListener(std::move(saveAction));
}

void CharacterEditorUIManager::ChangeLoadPanelState() {
  if (!_loadPanel) {
    engine().log().Info("_loadPanel not asigned");
    return;
  }
  _loadPanel->SetActive(!_loadPanel->activeInHierarchy());
}

void CharacterEditorUIManager::CreateLoadButtons(const std::vector<std::string>& paths) {
  if (!_loadBtnTemplate || !_loadBtnsParent) {
    engine().log().Warning("Avatar editor: no list entry template or list to make entries in");
    return;
  }
  // Entries are added to those already in the list, so passing a path again makes a second entry
  // for it.
  for (const std::string& path : paths) {
    platform::GameObject* entry = engine().Instantiate(*_loadBtnTemplate, _loadBtnsParent.get());
    if (auto* loader = entry->GetComponent<ButtonLoader>()) loader->SetPath(path);
  }
}

void CharacterEditorUIManager::ShowMessage(platform::Color colour, std::string text) {
  if (_errorText) {
    _errorText->color = colour;
    _errorText->text = std::move(text);
  }
  // The typed name is gone after this, so a caller that needs GetInputedFileName must read it
  // before it shows a message.
  if (_InputFieldFileName) _InputFieldFileName->SetText("");
  StartTask(HideMessage());
}

void CharacterEditorUIManager::ShowSuccesFileSaving(const std::string& fileName) {
  ShowMessage(kSuccessColour, "Succes save file name" + fileName);
}

void CharacterEditorUIManager::ShowErrorFileSaving(const std::string& fileName) {
  ShowMessage(kFailureColour,
              "File with name " + fileName + " already extist. Please input other name");
}

void CharacterEditorUIManager::ShowFailure(const std::string& message) {
  ShowMessage(kFailureColour, message);
}

platform::Task CharacterEditorUIManager::HideMessage() {
  co_await platform::WaitForSeconds{kMessageSeconds};
  // The label is a weak reference and may have gone during the wait, so it is tested again.
  if (_errorText) _errorText->text.clear();
}

void CharacterEditorUIManager::ClearErrorMessage() {
  if (_errorText) _errorText->text.clear();
}

std::string CharacterEditorUIManager::GetInputedFileName() const {
  return _InputFieldFileName ? _InputFieldFileName->text() : std::string();
}

// An entry being destroyed still counts until the frame ends: the note
// shows one frame after the last entry goes.
void CharacterEditorUIManager::Update() {
  platform::GameObject* note = emptyListNote.get();
  platform::GameObject* list = _loadBtnsParent.get();
  if (!note || !list) return;
  // The note may itself be a child of the list, so it is left out, as are hidden entries. With the
  // note and one hidden entry, empty stays true.
  bool empty = true;
  for (const auto& child : list->children())
    if (child.get() != note && child->activeSelf()) empty = false;
  if (note->activeSelf() != empty) note->SetActive(empty);
}

}  // namespace sculptora

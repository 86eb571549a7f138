// SaveLoadManager: saves the avatar editor's avatar as a recipe file, one
// per race, in the persistent data folder's "CharacterRecipes" folder, and
// lists, loads and deletes those files for the editor's list
// (CharacterEditorUIManager, ButtonLoader).
//
// A save is reported only once its file is written (through a temporary
// file and a rename, so a crash leaves the old recipe or the new one); a
// race name that is not a plain file name writes nothing. Load and delete
// act only on a ".txt" file directly in the recipe folder. A recipe that is
// missing or damaged is not used (the avatar stays as it is, the message
// line says so, the entry stays to be deleted); one of a race the library
// does not hold yet has its package fetched first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/avatar/avatar.h"
#include "platform/core/component.h"

namespace sculptora {

class CharacterEditorUIManager;

class SaveLoadManager : public platform::ComponentBase<SaveLoadManager> {
 public:
  // Set in the scene.
  platform::WeakRef<CharacterEditorUIManager> _characterEditorUI;

  static constexpr size_t kMaxListed = 500;

  void SaveAvatar();
  // Full paths, as the list entries hold them.
  void LoadAvatar(const std::string& fileName);
  // True when the file is gone (it may have been gone already).
  bool DeleteFile(const std::string& path);

  platform::Avatar* avatar() const { return _avatar.get(); }
  std::filesystem::path RecipeFolder() const;

  void Start() override;

 private:
  std::vector<std::string> GetAllSavedFiles();
  // The recipe file `path` names, or nothing (with a log line) when it is
  // not a ".txt" file directly in the recipe folder.
  std::optional<std::filesystem::path> RecipeFile(const std::string& path,
                                                  const char* action) const;
  void ApplyLoaded(const std::filesystem::path& file);
  void LoadFailed(const std::filesystem::path& file, const std::string& why);

  platform::WeakRef<platform::Avatar> _avatar;
  std::string _defaultPath;
};

}  // namespace sculptora

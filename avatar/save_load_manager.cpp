/*
 * Keeps the editor's recipe files in step with its avatar and list. Start finds the avatar and the
 * data path, which the other methods depend on, then fills the list. A save writes the file named
 * after the active race and adds its entry. A load passes through RecipeFile, a trial read and, if
 * need be, a race fetch before ApplyLoaded touches the avatar; its later failures end in
 * LoadFailed.
 */
#include "avatar/save_load_manager.h"

#include <algorithm>

#include "avatar/avo_character.h"
#include "avatar/character_editor_ui_manager.h"
#include "avatar/race_fetch.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"

namespace sculptora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecipeEnding = ".txt";
// What WriteFileAtomically leaves behind when a run dies mid-write.
constexpr std::string_view kTemporaryMark = ".txt.tmp";

// The size is tested first: for a shorter text the subtraction would wrap and substr would throw.
bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// A recipe's own file name: one plain name with the ending, as saves make them.
bool IsRecipeFileName(std::string_view name) {
  // The name must be longer than the ending, so "elf.txt" passes and ".txt" does not; this also
  // keeps front() off an empty name.
  return EndsWith(name, kRecipeEnding) && name.size() > kRecipeEnding.size() &&
         name.size() <= 255 && name.front() != '.' &&
         std::none_of(name.begin(), name.end(), [](char c) {
           // Without the cast, the bytes of non-ASCII letters could be negative where char is
           // signed and would count as control characters.
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\';
         });
}

}  // namespace

// Normalised because RecipeFile compares a normalised parent path with it.
fs::path SaveLoadManager::RecipeFolder() const {
  return (fs::path(_defaultPath) / "CharacterRecipes").lexically_normal();
}

void SaveLoadManager::Start() {
  _avatar = engine().scenes().FindFirst<platform::Avatar>();
  // Must be set before GetAllSavedFiles below, which builds its folder from it.
  _defaultPath = engine().system().persistentDataPath;
  if (_characterEditorUI) {
    _characterEditorUI->InitButtons([this] { SaveAvatar(); });
    _characterEditorUI->CreateLoadButtons(GetAllSavedFiles());
  }
}

// The recipe files in name order. Temporary files a run left behind when it
// died mid-save are removed, never listed.
std::vector<std::string> SaveLoadManager::GetAllSavedFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path folder = RecipeFolder();
  // No folder yet means nothing was saved: an empty list and no log line.
  if (!fs::is_directory(folder, ec)) return {};
  // The error_code forms do not throw. A failed step ends the loop with ec set, and the names read
  // so far are still listed.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind_error;
    // symlink_status does not follow links, so a link is neither listed nor removed.
    if (!fs::is_regular_file(it->symlink_status(kind_error))) continue;
    if (name.find(kTemporaryMark) != std::string::npos) {
      std::error_code removed;
      fs::remove(it->path(), removed);
      continue;
    }
    if (IsRecipeFileName(name)) names.push_back(name);
  }
  if (ec)
    engine().log().Error("Avatar editor: the recipe folder cannot be listed: " + ec.message());
  // Sorted before the cut, so the entries dropped are the last by name and not whichever the
  // folder gave last.
  std::sort(names.begin(), names.end());
  if (names.size() > kMaxListed) {
    engine().log().Warning("Avatar editor: " + std::to_string(names.size()) +
                           " recipes; the first " + std::to_string(kMaxListed) + " are listed");
    names.resize(kMaxListed);
  }
  // Joined as SaveAvatar joins them, so a file has the same path string from either method.
  std::vector<std::string> paths;
  for (const std::string& name : names)
    paths.push_back(_defaultPath + AvoCharacter::kRecipeFolder + name);
  return paths;
}

void SaveLoadManager::SaveAvatar() {
  platform::Avatar* avatar = _avatar.get();
  if (!avatar) return;
  CharacterEditorUIManager* ui = _characterEditorUI.get();
  if (ui) ui->ClearErrorMessage();
  const std::string name = avatar->activeRace();
  // The race comes from packages and recipes: it must not lead anywhere else.
  if (!platform::IsPlainName(name)) {
    engine().log().Error("Recipe not saved: the race name is not a plain file name");
    if (ui) ui->ShowFailure("Could not save this avatar");
    return;
  }
  const std::string folder = _defaultPath + AvoCharacter::kRecipeFolder;
  const std::string path = folder + name + std::string(kRecipeEnding);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
  // ec is tested first, so the reason of a failed creation is not overwritten by the second look.
  if (ec || !fs::is_directory(folder, ec)) {
    engine().log().Error("Recipe not saved: the folder " + folder +
                         " cannot be made: " + ec.message());
    if (ui) ui->ShowFailure("Could not save " + name);
    return;
  }
  if (!avatar->SaveRecipeToPath(path)) {  // logs the reason
    if (ui) ui->ShowFailure("Could not save " + name);
    return;
  }
  if (ui) {
    ui->CreateLoadButtons({path});
    ui->ShowSuccesFileSaving(name);
  }
  engine().log().Error(path);
}

// Normalising resolves ".." before the parent is compared: "CharacterRecipes/../a.txt" ends up one
// folder higher and is refused. An absent file passes; the callers deal with that.
std::optional<fs::path> SaveLoadManager::RecipeFile(const std::string& path,
                                                    const char* action) const {
  const fs::path file = fs::path(path).lexically_normal();
  std::error_code ec;
  if (file.parent_path() != RecipeFolder() || !IsRecipeFileName(file.filename().string()) ||
      fs::is_symlink(file, ec)) {
    engine().log().Error(std::string("Recipe not ") + action + ": \"" + path.substr(0, 200) +
                         "\" is not a recipe file of the recipe folder");
    return std::nullopt;
  }
  return file;
}

void SaveLoadManager::LoadAvatar(const std::string& fileName) {
  auto file = RecipeFile(fileName, "loaded");
  platform::Avatar* avatar = _avatar.get();
  if (!file || !avatar) return;
  std::string error;
  // Read once here to learn the race and to catch damage before the avatar is touched.
  std::optional<platform::AvatarRecipe> recipe = platform::Avatar::ReadRecipeFile(*file, error);
  if (!recipe) return LoadFailed(*file, error);
  platform::RaceLibrary* library = avatar->library();
  if (!library) return LoadFailed(*file, "there is no race library");
  if (RaceAtHand(*library, recipe->race)) return ApplyLoaded(*file);
  // A recipe of a race not here yet: its package first.
  StartTask(FetchRace(library, recipe->race,
                      [this, file = *file, race = recipe->race](bool ok, const std::string& why) {
                        if (ok) return ApplyLoaded(file);
                        LoadFailed(file, "its race \"" + race + "\" cannot be had: " + why);
                      }));
}

void SaveLoadManager::ApplyLoaded(const fs::path& file) {
  // Looked up again, as the avatar may have gone during a fetch.
  platform::Avatar* avatar = _avatar.get();
  if (!avatar) return;
  avatar->SetLoadFilename(file.string(), platform::LoadLocation::kPersistentData);
  if (!avatar->Load()) LoadFailed(file, "the avatar did not take it");
}

// The log gets the reason, the user only the file name.
void SaveLoadManager::LoadFailed(const fs::path& file, const std::string& why) {
  const std::string name = file.filename().string();
  engine().log().Error("Recipe not loaded: " + name + ": " + why);
  if (_characterEditorUI) _characterEditorUI->ShowFailure("Could not load " + name);
}

bool SaveLoadManager::DeleteFile(const std::string& path) {
  auto file = RecipeFile(path, "deleted");
  if (!file) return false;
  std::error_code ec;
  // The error code decides, not the result, which is false for an absent file too.
  fs::remove(*file, ec);  // an absent file is no error
  if (ec) {
    engine().log().Error("Recipe not deleted: " + file->filename().string() + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace sculptora

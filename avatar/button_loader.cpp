/*
 * Passes an entry's clicks on to the scene's SaveLoadManager, looked up at each click.
 */
#include "avatar/button_loader.h"

#include "avatar/save_load_manager.h"
#include "platform/engine/engine.h"

namespace sculptora {

void ButtonLoader::SetPath(std::string p) {
  path_ = std::move(p);
  // Without a "/" find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is shown.
  if (_loadBtnText) _loadBtnText->text = path_.substr(path_.find_last_of('/') + 1);
}

void ButtonLoader::ClickLoad() {
  if (auto* manager = engine().scenes().FindFirst<SaveLoadManager>()) manager->LoadAvatar(path_);
}

void ButtonLoader::ClickDelete() {
  auto* manager = engine().scenes().FindFirst<SaveLoadManager>();
  if (!manager || !manager->DeleteFile(path_)) return;
  engine().Destroy(&gameObject());
}

}  // namespace sculptora

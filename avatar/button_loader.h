// ButtonLoader: one entry of the avatar editor's list of saved avatars. It
// shows the file name of its recipe and loads or deletes that file through
// the scene's SaveLoadManager; a delete that fails keeps the entry.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class ButtonLoader : public platform::ComponentBase<ButtonLoader> {
 public:
  // Set in the template: the entry's label.
  platform::WeakRef<platform::Text> _loadBtnText;

  const std::string& path() const { return path_; }
  // The label shows the part of `p` after its last "/".
  void SetPath(std::string p);
  void ClickLoad();
  void ClickDelete();

 private:
  std::string path_;
};

}  // namespace sculptora

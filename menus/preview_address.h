// Preview pictures of catalogue entries. Addresses come from the catalogue,
// that is from outside: only http and https are fetched (the web client
// would read files and other schemes too).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/task.h"
#include "platform/ui/widgets.h"

namespace platform {
class Engine;
}

namespace sculptora {

bool IsPreviewAddress(std::string_view address);

// A frame task that fills `source` with the picture at `path` and makes it
// opaque (over the placeholder the button's template shows). An empty path
// does nothing; any other address, a failed download or a picture that
// cannot be read leaves the picture as it was and logs "error loading
// texture" with the reason.
platform::Task LoadPreviewPicture(platform::Engine* engine, platform::WeakRef<platform::RawImage> source,
                                  std::string path);

}  // namespace sculptora

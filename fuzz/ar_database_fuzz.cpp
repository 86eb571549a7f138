// The AR target database: any bytes, as the data file, as the list, or as a
// list followed by data, are read whole or refused, never a crash; what
// reads is turned into recogniser targets (its pictures decoded).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ar/target_database.h"
#include "platform/ar/vision/target_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::ar;
  std::vector<TargetEntry> entries;
  ReadTargetData(data, size, entries);
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TargetInfo> list;
  ReadTargetList(text, list);
  const std::string end = "</TargetDatabase>";
  if (auto at = text.find(end); at != std::string::npos) {
    size_t split = at + end.size();
    platform::Bytes dat(data + split, data + size);
    TargetDatabase db;
    if (!ReadTargetDatabase(std::string_view(text).substr(0, split), dat, db))
      for (size_t i = 0; i < db.targets.size(); ++i) {
        vision::TargetModel model;
        vision::BuildTargetModel(db.targets[i], db.entries[i], model);
      }
  }
  return 0;
}

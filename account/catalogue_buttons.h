// CatalogueButtons: what the shop client asks of the screen that shows the
// catalogue once a new one has arrived. The main menu sits above the shop
// client and implements it; the client finds it in the active scene, as a
// lookup of the menu would.
#pragma once

#include <vector>

#include "account/catalogue.h"

namespace sculptora {

class CatalogueButtons {
 public:
  // One figure button per entry.
  virtual void CreateButtons(const std::vector<ModelItem>& database) = 0;

 protected:
  ~CatalogueButtons() = default;
};

}  // namespace sculptora

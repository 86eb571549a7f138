/*
 * Runs a shop server in a temporary folder for the length of a test, turns its app settings into
 * engine settings, and picks the sign-in requests out of those it has seen.
 */
#include "shop_fixture.h"

namespace testing_support {

RunningShop::RunningShop() {
  sculptora::shop::ShopOptions options;
  options.port = 0;
  options.devices_port = 0;
  options.data_dir = shop_dir.path() / "shop";
  options.content_dir = SCULPTORA_CONTENT_DIR;
  options.fast_hashing = true;
  shop = std::make_unique<sculptora::shop::ShopServer>(options);
  std::string error;
  EXPECT_TRUE(shop->Start(error)) << error;
}

RunningShop::~RunningShop() { shop->Stop(); }

platform::Settings RunningShop::ShopSettings() const {
  platform::Settings settings;
  const auto values = shop->AppSettings();
  // Only strings are taken bare, since dump() would keep their JSON quotes; true becomes the text
  // true.
  for (const auto& [name, value] : values.items())
    settings.Set(name, value.is_string() ? value.get<std::string>() : value.dump());
  return settings;
}

std::vector<sculptora::shop::SeenRequest> ShopTest::SignInRequests() const {
  std::vector<sculptora::shop::SeenRequest> out;
  for (const auto& r : shop->SeenRequests())
    if (r.path == "/wp-admin/admin-ajax.php") out.push_back(r);
  return out;
}

}  // namespace testing_support

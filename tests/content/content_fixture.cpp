#include "content_fixture.h"

namespace testing_support {

namespace fs = std::filesystem;

PrivateShop::PrivateShop() {
  fs::copy(SCULPTORA_CONTENT_DIR, content_dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  sculptora::shop::ShopOptions options;
  options.port = 0;
  options.devices_port = -1;
  options.data_dir = shop_dir.path() / "shop";
  options.content_dir = content_dir.path();
  options.fast_hashing = true;
  shop = std::make_unique<sculptora::shop::ShopServer>(options);
  std::string error;
  EXPECT_TRUE(shop->Start(error)) << error;
}

PrivateShop::~PrivateShop() { shop->Stop(); }

platform::Settings PrivateShop::ShopSettings() const {
  platform::Settings settings;
  const auto values = shop->AppSettings();
  for (const auto& [name, value] : values.items())
    settings.Set(name, value.is_string() ? value.get<std::string>() : value.dump());
  return settings;
}

std::string PrivateShop::ContentUrl(const std::string& relative) const {
  return shop->baseUrl() + "/content/" + relative;
}

int PrivateShop::ContentRequests(const std::string& relative) const {
  return shop->RequestCount("/content/" + relative);
}

}  // namespace testing_support

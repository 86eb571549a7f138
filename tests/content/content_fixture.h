// The local shop on a private copy of the sample content (so that a test
// may change or break files), and an app engine pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "server/shop_server.h"
#include "test_support.h"

namespace testing_support {

class PrivateShop {
 protected:
  PrivateShop();
  ~PrivateShop();
  platform::Settings ShopSettings() const;
  // The address of a file below the content folder.
  std::string ContentUrl(const std::string& relative) const;
  std::filesystem::path ContentFile(const std::string& relative) const {
    return content_dir.path() / relative;
  }
  // Requests the server saw for a path below /content.
  int ContentRequests(const std::string& relative) const;

  TempDir shop_dir;
  TempDir content_dir;
  std::unique_ptr<sculptora::shop::ShopServer> shop;
};

class ContentTest : public PrivateShop, public AppTest {
 protected:
  ContentTest() : AppTest(ShopSettings()) {}

  // Steps frames (waiting on the network between them) until `done`.
  template <class F>
  bool RunUntil(F done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      engine->Step();
      engine->web().Poll(2);
    }
    return done();
  }
};

}  // namespace testing_support

// The real local shop server on 127.0.0.1, with an app engine pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app_fixture.h"
#include "server/shop_server.h"

namespace testing_support {

// Starts the shop before the engine exists, so that the engine is made with
// the shop's settings.
class RunningShop {
 protected:
  RunningShop();
  ~RunningShop();
  platform::Settings ShopSettings() const;

  TempDir shop_dir;
  std::unique_ptr<sculptora::shop::ShopServer> shop;
};

class ShopTest : public RunningShop, public AppTest {
 protected:
  ShopTest() : AppTest(ShopSettings()) {}

  // Steps frames (waiting on the network between them) until `done`.
  template <class F>
  bool RunUntil(F done, double seconds = 20) {
    return testing_support::RunUntil(*engine, done, seconds);
  }
  // The server's sign-in requests so far.
  std::vector<sculptora::shop::SeenRequest> SignInRequests() const;
};

}  // namespace testing_support

// The supported-devices refresh when the deployment names no devices server.
#include <gtest/gtest.h>

#include "account/supported_devices.h"
#include "app_fixture.h"
#include "platform/prefs/preference_store.h"

using sculptora::QuormelSupportedDevices;

namespace {

class DevicesHostTest : public testing_support::AppTest {};

TEST_F(DevicesHostTest, WithoutADevicesHostNothingIsFetchedAndTheStoredListStays) {
  testing_support::LoadEmptyScene(*engine);
  // The checks below need a configuration without this setting, so a default that supplies it
  // stops the test here.
  ASSERT_FALSE(engine->settings().Has("devices.host"));
  EXPECT_EQ(QuormelSupportedDevices::URL(*engine), "");
  QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Old Phone"]})");
  QuormelSupportedDevices::Refresh(*engine);
  // Gives a wrongly started fetch a few frames in which to change the stored list.
  engine->RunFrames(3);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error,
                            "QuormelSupportedDevices Refresh error: no devices server is set (setting devices.host)"));
  EXPECT_EQ(engine->preferences().GetString(QuormelSupportedDevices::KEY), R"({"list":["Old Phone"]})");

  // The URL is put together from the current settings at each call, so a host and port set later
  // take effect without a restart.
  engine->settings().Set("devices.host", "devices.example");
  engine->settings().Set("devices.port", "9443");
  EXPECT_EQ(QuormelSupportedDevices::URL(*engine), "https://devices.example:9443/devices_obj.json");
}

}  // namespace

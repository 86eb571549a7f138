// Helper for the crash test of the package cache: downloads one package into
// the cache of DATA_DIR, printing "started" once the download is under way,
// and "done" at the end (if it is not killed first).
#include <cstdio>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/net/web_client.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::Logger log;
  log.set_stderr_enabled(false);
  platform::DataFolder data(argv[1]);
  platform::StreamingAssets streaming(argv[1]);
  platform::WebClient client({}, log, streaming, data);
  auto request = client.GetAssetPackage(argv[2], 1);
  client.Send(request);
  bool announced = false;
  while (!request->isDone()) {
    client.Poll(10);
    if (!announced && request->downloadedBytes() > 0) {
      std::printf("started\n");
      std::fflush(stdout);
      announced = true;
    }
  }
  std::printf("done %d\n", request->succeeded());
  return 0;
}

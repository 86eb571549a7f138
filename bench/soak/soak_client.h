// The soak's client side, each run in a process of its own so that its peak
// memory is its own: one request of one use against one hostile case, or
// the reading of an accepted answer from a file (what parsing it costs).
#pragma once

#include <string>

namespace sculptora::soak {

// Prints one JSON line: {"outcome": "error"|"accepted", "error", "seconds",
// "bytes", "baseline_kb", "peak_kb"}. `target` is the shop's base address (sign-in),
// the devices port (devices) or the address (content); `ca_file` the local
// authority of the devices server.
int RunClient(const std::string& use, const std::string& target, const std::string& ca_file);
// Reads the file, then parses it as `use` ("sign-in" or "devices") would;
// prints {"baseline_kb", "peak_kb"}: the peak above the baseline is the
// parse's cost.
int RunParse(const std::string& use, const std::string& file);

// Resident memory of this process now, and at its highest, in KB.
long ResidentKilobytes();
long PeakResidentKilobytes();

}  // namespace sculptora::soak

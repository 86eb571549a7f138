// Hostile downloads for the tests and the soak: a gzip stream that expands
// far beyond its size on the wire.
#pragma once

#include <cstdint>
#include <string>

namespace content {

// `chunk` repeated until `total` bytes (the last copy cut short), gzipped.
std::string GzipOfRepeats(const std::string& chunk, uint64_t total);

}  // namespace content

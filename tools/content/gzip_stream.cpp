/*
 * Streams a repeated chunk through zlib piece by piece, so the expanded data is never held in
 * memory, only the compressed result.
 */
#include "tools/content/gzip_stream.h"

#include <zlib.h>

#include <algorithm>

namespace content {

std::string GzipOfRepeats(const std::string& chunk, uint64_t total) {
  z_stream z{};
  // Window bits of 15 plus 16 make zlib write a gzip header and trailer.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  char buf[1 << 16];
  for (uint64_t left = total; left > 0;) {
    uInt n = static_cast<uInt>(std::min<uint64_t>(left, chunk.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = n;
    left -= n;
    while (z.avail_in > 0) {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, Z_NO_FLUSH);
      out.append(buf, sizeof buf - z.avail_out);
    }
  }
  int rc;
  // Z_FINISH is repeated with a fresh buffer until zlib has handed out its last bytes.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = deflate(&z, Z_FINISH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

}  // namespace content

/*
 * Reads and writes an image target database, which has two parts: an XML list of names and printed
 * sizes, and binary data with each target's picture, features and checksum. ReadTargetDatabase
 * parses both and joins them by name, so that targets and entries end up in the same order. The
 * public readers return an error text, or nothing on success, and fill their output only once
 * everything has passed. The binary writer and ReadEntry must agree field by field, since the
 * format carries no field tags.
 */
#include "platform/ar/target_database.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include <pugixml.hpp>

namespace platform::ar {

namespace {

constexpr char kMagic[4] = {'S', 'C', 'T', 'D'};

// The length limit counts bytes, not characters. Going through unsigned char matters: a UTF-8 byte
// such as 0xC3 would be negative as a signed char and be taken for a control character.
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxTargetNameLength) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Both bounds are included. NaN fails, which is how ReadTargetList catches a missing attribute.
bool ValidSize(double metres) { return std::isfinite(metres) && metres >= 0.01 && metres <= 5.0; }

// Reads little-endian values off a byte range; every read is checked
// against what is left.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* at() const { return p_; }
  // A read that fails moves nothing and leaves the output untouched. The comparison is made on
  // lengths, so no pointer is ever formed past the end.
  bool Bytes(void* out, size_t n) {
    if (n > left()) return false;
    std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (n > left()) return false;
    p_ += n;
    return true;
  }
  template <class T>
  bool Value(T& out) {
    // Goes through a byte buffer because a value can start at any offset, after a name of odd
    // length for instance, where reading it in place would be misaligned.
    uint8_t b[sizeof(T)];
    if (!Bytes(b, sizeof(T))) return false;
    std::memcpy(&out, b, sizeof(T));  // the machines we run on are little-endian
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

class Writer {
 public:
  platform::Bytes& bytes() { return out_; }
  void Raw(const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), b, b + n);
  }
  template <class T>
  void Value(T v) {
    Raw(&v, sizeof(T));
  }

 private:
  platform::Bytes out_;
};

// Parses one entry in the order WriteTargetData lays it down. Each length is checked before memory
// is sized by it, so a damaged file fails with a message instead of a huge allocation. Messages
// count entries from 1.
std::optional<std::string> ReadEntry(Reader& r, TargetEntry& e, size_t index) {
  const std::string where = "entry " + std::to_string(index + 1);
  const uint8_t* begin = r.at();
  uint16_t name_length = 0;
  if (!r.Value(name_length)) return where + ": cut short in its name";
  if (name_length == 0 || name_length > kMaxTargetNameLength) return where + ": bad name length";
  e.name.resize(name_length);
  if (!r.Bytes(e.name.data(), name_length)) return where + ": cut short in its name";
  if (!ValidName(e.name)) return where + ": the name holds control characters";
  if (!r.Value(e.width) || !r.Value(e.height)) return where + ": cut short in its picture size";
  if (e.width == 0 || e.height == 0 || e.width > kMaxTargetPictureSide ||
      e.height > kMaxTargetPictureSide)
    return where + ": picture size out of range";
  uint32_t png_length = 0;
  if (!r.Value(png_length)) return where + ": cut short in its picture";
  if (png_length == 0 || png_length > kMaxTargetPngBytes || png_length > r.left())
    return where + ": picture length out of range";
  e.png.resize(png_length);
  // Cannot fail, as the length was compared with what is left just above.
  r.Bytes(e.png.data(), png_length);
  uint16_t level_count = 0;
  if (!r.Value(level_count)) return where + ": cut short in its feature levels";
  if (level_count == 0 || level_count > kMaxFeatureLevels)
    return where + ": feature level count out of range";
  e.levels.resize(level_count);
  for (TargetFeatureLevel& level : e.levels) {
    uint32_t count = 0;
    if (!r.Value(level.scale) || !r.Value(count)) return where + ": cut short in a feature level";
    if (!std::isfinite(level.scale) || level.scale <= 0 || level.scale > 1)
      return where + ": feature scale out of range";
    if (count > kMaxKeypointsPerLevel) return where + ": too many features";
    constexpr size_t kKeypointBytes = 6 * 4;
    // Checks keypoints and descriptors together before either is allocated: 100 features need 100
    // times 24 bytes plus 100 descriptors. The unchecked reads below rely on this. The cast makes
    // the product size_t.
    if (static_cast<size_t>(count) * (kKeypointBytes + kDescriptorBytes) > r.left())
      return where + ": cut short in its features";
    level.keypoints.resize(count);
    for (TargetKeypoint& k : level.keypoints) {
      r.Value(k.x), r.Value(k.y), r.Value(k.size), r.Value(k.angle), r.Value(k.response),
          r.Value(k.octave);
      // The right and bottom edges count as inside: in a picture 640 wide, x = 640 passes.
      if (!std::isfinite(k.x) || !std::isfinite(k.y) || k.x < 0 || k.y < 0 ||
          k.x > static_cast<float>(e.width) || k.y > static_cast<float>(e.height) ||
          !std::isfinite(k.size) || !std::isfinite(k.angle) || !std::isfinite(k.response))
        return where + ": a feature lies outside its picture";
    }
    level.descriptors.resize(static_cast<size_t>(count) * kDescriptorBytes);
    r.Bytes(level.descriptors.data(), level.descriptors.size());
  }
  // Taken before the checksum is read, so the digest covers everything from the name length to the
  // last descriptor but not itself.
  const size_t entry_size = static_cast<size_t>(r.at() - begin);
  std::array<uint8_t, 32> stored{};
  if (!r.Bytes(stored.data(), stored.size())) return where + ": cut short in its checksum";
  if (Sha256(begin, entry_size) != stored)
    return where + " (\"" + e.name + "\"): checksum mismatch";
  return std::nullopt;
}

}  // namespace

// Hashes the range in one call; a SHA-256 digest is 32 bytes, just the array's size. Writing and
// checking entries both go through here.
std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size) {
  std::array<uint8_t, 32> out{};
  unsigned int length = 0;
  EVP_Digest(data, size, out.data(), &length, EVP_sha256(), nullptr);
  return out;
}

std::optional<std::string> ReadTargetList(std::string_view xml, std::vector<TargetInfo>& out) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return std::string("not XML (") + parsed.description() + ")";
  pugi::xml_node root = doc.child("TargetDatabase");
  if (!root) return std::string("no <TargetDatabase> element");
  if (root.attribute("version").as_uint(0) != kTargetDataVersion)
    return "unknown version \"" + std::string(root.attribute("version").value()) + "\"";
  std::vector<TargetInfo> list;
  for (pugi::xml_node n : root.children("ImageTarget")) {
    // Tested before adding, so a list of exactly kMaxTargets is accepted.
    if (list.size() == kMaxTargets)
      return std::string("more than ") + std::to_string(kMaxTargets) + " targets";
    TargetInfo t;
    t.name = n.attribute("name").value();
    if (!ValidName(t.name)) return "target " + std::to_string(list.size() + 1) + ": bad name";
    // A missing attribute becomes NaN and one that is no number becomes 0; ValidSize refuses both.
    t.width_m = n.attribute("width").as_double(NAN);
    t.height_m = n.attribute("height").as_double(NAN);
    if (!ValidSize(t.width_m) || !ValidSize(t.height_m))
      return "target \"" + t.name + "\": printed size out of range (0.01 to 5 m)";
    list.push_back(std::move(t));
  }
  if (list.empty()) return std::string("no targets listed");
  out = std::move(list);
  return std::nullopt;
}

std::optional<std::string> ReadTargetData(const uint8_t* data, size_t size,
                                          std::vector<TargetEntry>& out) {
  Reader r(data, size);
  char magic[4];
  uint32_t version = 0, count = 0;
  if (!r.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
    return std::string("not a target data file");
  if (!r.Value(version) || version != kTargetDataVersion)
    return "unknown data version " + std::to_string(version);
  if (!r.Value(count) || count == 0 || count > kMaxTargets)
    return std::string("entry count out of range");
  // The count has been bounded by now, so it can size the vector.
  std::vector<TargetEntry> entries(count);
  for (size_t i = 0; i < count; ++i)
    if (auto error = ReadEntry(r, entries[i], i)) return error;
  // The entries must use up the data exactly; anything left over means the count and the contents
  // disagree.
  if (r.left() != 0) return std::to_string(r.left()) + " bytes after the last entry";
  out = std::move(entries);
  return std::nullopt;
}

std::optional<std::string> ReadTargetDatabase(std::string_view xml, const Bytes& dat,
                                              TargetDatabase& out) {
  TargetDatabase db;
  if (auto e = ReadTargetList(xml, db.targets)) return "the target list: " + *e;
  std::vector<TargetEntry> entries;
  if (auto e = ReadTargetData(dat.data(), dat.size(), entries)) return "the target data: " + *e;
  std::set<std::string> names;
  for (const TargetInfo& t : db.targets) {
    // A second listing must be caught here, because the first one takes the entry out of the list
    // below and the error would otherwise say there is no data.
    if (!names.insert(t.name).second) return "the target \"" + t.name + "\" is listed twice";
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const TargetEntry& e) { return e.name == t.name; });
    if (it == entries.end()) return "the target \"" + t.name + "\" has no data";
    double printed = t.width_m / t.height_m;
    double picture = static_cast<double>(it->width) / it->height;
    // Compares proportions with 2% leeway. A target printed 0.2 by 0.1 m has ratio 2; a picture of
    // 1000 by 505 is about 1% off and passes, one of 1000 by 530 is 6% off and fails. Neither
    // height can be zero after the checks made while reading.
    if (std::abs(printed / picture - 1) > 0.02)
      return "the target \"" + t.name + "\": its picture's shape does not match its printed size";
    db.entries.push_back(std::move(*it));
    // Entries that no listed target claims stay behind in this vector and are dropped with it.
    entries.erase(it);
  }
  out = std::move(db);
  return std::nullopt;
}

std::string WriteTargetList(const std::vector<TargetInfo>& targets) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("TargetDatabase");
  root.append_attribute("version") = kTargetDataVersion;
  for (const TargetInfo& t : targets) {
    pugi::xml_node n = root.append_child("ImageTarget");
    n.append_attribute("name") = t.name.c_str();
    n.append_attribute("width") = t.width_m;
    n.append_attribute("height") = t.height_m;
  }
  // pugixml may hand over its output in several pieces, so each is appended.
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
      text.append(static_cast<const char*>(data), size);
    }
  } sink;
  doc.save(sink, "  ");
  return sink.text;
}

// Limits are checked on reading, not here. Numbers go out in the machine's own byte order, which
// the reader expects to be little-endian.
Bytes WriteTargetData(const std::vector<TargetEntry>& entries) {
  Writer w;
  w.Raw(kMagic, 4);
  w.Value<uint32_t>(kTargetDataVersion);
  w.Value<uint32_t>(static_cast<uint32_t>(entries.size()));
  for (const TargetEntry& e : entries) {
    // Kept as an offset, since a pointer would dangle when the buffer grows.
    size_t begin = w.bytes().size();
    w.Value<uint16_t>(static_cast<uint16_t>(e.name.size()));
    w.Raw(e.name.data(), e.name.size());
    w.Value<uint32_t>(e.width);
    w.Value<uint32_t>(e.height);
    w.Value<uint32_t>(static_cast<uint32_t>(e.png.size()));
    w.Raw(e.png.data(), e.png.size());
    w.Value<uint16_t>(static_cast<uint16_t>(e.levels.size()));
    for (const TargetFeatureLevel& level : e.levels) {
      w.Value<float>(level.scale);
      w.Value<uint32_t>(static_cast<uint32_t>(level.keypoints.size()));
      for (const TargetKeypoint& k : level.keypoints) {
        // The width of each value follows from the field's type, so changing a type in
        // TargetKeypoint changes the file format.
        w.Value(k.x), w.Value(k.y), w.Value(k.size), w.Value(k.angle), w.Value(k.response),
            w.Value(k.octave);
      }
      // No length is stored: the reader works it out as the keypoint count times kDescriptorBytes,
      // so the descriptors must have exactly that size.
      w.Raw(level.descriptors.data(), level.descriptors.size());
    }
    // Computed before it is appended, over the same bytes that ReadEntry hashes.
    auto digest = Sha256(w.bytes().data() + begin, w.bytes().size() - begin);
    w.Raw(digest.data(), digest.size());
  }
  // bytes() returns a reference, so without the move the whole buffer would be copied.
  return std::move(w.bytes());
}

}  // namespace platform::ar

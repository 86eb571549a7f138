// The OBJ reader's lexing: numbers and face corners as OBJ writers print
// them. Internal to the reader (platform/formats/obj_*.cpp).
//
// Every function reads forward from `p` without checking for the end of the
// text: the caller guarantees that a '\n' follows (the reader parses whole
// lines, and gives a last line without one a '\n' of its own) and that the
// 16 bytes after it can be read. Each stops at the first byte it does not
// take, which a '\n' always is.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

// The hot functions are forced inline: at -O2 the compiler keeps them as
// calls, which costs a third of the parse.
#define OBJ_INLINE inline __attribute__((always_inline))

namespace platform::obj {

// How many bytes past a line's '\n' the functions below may read.
inline constexpr size_t kReadAhead = 16;

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Blank, or the '\r' of a line that ends in "\r\n".
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

OBJ_INLINE const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

OBJ_INLINE const char* SkipSpaces(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// The '\n' that ends the line `p` is in.
inline const char* LineEnd(const char* p) {
  while (*p != '\n') ++p;
  return p;
}

inline constexpr double kNegativePowersOf10[] = {
    1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Reads the run of digits at `p` into `value` (value * 10^n + digits) and
// returns the first byte after it; `count` grows by the number of digits.
// Runs of any length are read; the value is only exact for up to 19
// digits, which callers check through `count`. (A plain loop: word-at-a-time
// conversion measured slower on the short runs OBJ files hold.)
OBJ_INLINE const char* ReadDigits(const char* p, uint64_t& value, int& count) {
  const char* start = p;
  uint64_t v = value;
  while (IsDigit(*p)) v = v * 10 + static_cast<unsigned>(*p++ - '0');
  value = v;
  count += static_cast<int>(p - start);
  return p;
}

// A decimal number ("-0.123456", "12", "1.5e-3"). Plain decimals with up to
// 19 digits are read into an integer and scaled once; anything else goes to
// the standard parser. Null when there is no number at `p`.
OBJ_INLINE const char* ParseFloat(const char* p, float& out) {
  const char* start = p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  p = ReadDigits(p, mantissa, digits);
  int fraction = 0;
  if (*p == '.') {
    int before = digits;
    p = ReadDigits(p + 1, mantissa, digits);
    fraction = digits - before;
  }
  if (digits == 0) return nullptr;
  if (digits > 19 || fraction > 22 || *p == 'e' || *p == 'E') {
    // The number ends before the line's '\n' at the latest.
    const char* end = LineEnd(p);
    auto r = std::from_chars(start + (*start == '+'), end, out);
    return r.ec == std::errc() ? r.ptr : nullptr;
  }
  // A multiply by the (rounded) power of ten: within one unit in the last
  // place of the double, far finer than the float it becomes.
  const double value = static_cast<double>(mantissa) * kNegativePowersOf10[fraction];
  out = static_cast<float>(negative ? -value : value);
  return p;
}

// N numbers, each after blanks.
template <int N>
OBJ_INLINE const char* ParseFloats(const char* p, float* out) {
  for (int i = 0; i < N; ++i) {
    p = ParseFloat(SkipBlanks(p), out[i]);
    if (!p) return nullptr;
  }
  return p;
}

// A face index: an optional sign and up to 12 digits. Null when there is no
// number or it is far too large to be an index.
OBJ_INLINE const char* ParseIndex(const char* p, int64_t& out) {
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t value = 0;
  int digits = 0;
  p = ReadDigits(p, value, digits);
  if (digits == 0 || digits > 12) return nullptr;
  out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return p;
}

// Eight bytes from `p`, the first in the lowest byte.
OBJ_INLINE uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// A corner whose texture and normal index (as `with_t` and `with_n` say it
// has them) repeat its position index digit for digit: "7/7/7", "7//7",
// "7/7" or "7", as scans write them. Sets the position index and returns
// the byte after the corner; null when the corner is anything else (the
// caller then reads it the general way).
OBJ_INLINE const char* ParseRepeatedCorner(const char* p, bool with_t, bool with_n, int64_t& v) {
  const char* start = p;
  uint64_t value = 0;
  while (IsDigit(*p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  const size_t length = static_cast<size_t>(p - start);
  if (length == 0 || length > 8 || value == 0) return nullptr;  // 0 names no position
  const uint64_t mask = length == 8 ? ~0ull : (1ull << (8 * length)) - 1;
  const uint64_t digits = Load8(start) & mask;
  // Each repeat: a '/', the same digits, and no digit after them.
  if (with_t) {
    if (*p != '/' || (Load8(p + 1) & mask) != digits || IsDigit(p[1 + length])) return nullptr;
    p += 1 + length;
  }
  if (with_n) {
    if (*p != '/') return nullptr;
    if (!with_t) {
      if (p[1] != '/') return nullptr;
      ++p;
    }
    if ((Load8(p + 1) & mask) != digits || IsDigit(p[1 + length])) return nullptr;
    p += 1 + length;
  }
  if (!IsSpace(*p) && *p != '\n') return nullptr;
  v = static_cast<int64_t>(value);
  return p;
}

// A corner's indices as written, 1-based or negative; 0 where not given.
struct RawCorner {
  int64_t v = 0, t = 0, n = 0;
};

// One corner: v, v/t, v//n or v/t/n. Null when malformed; otherwise the
// byte after it, which is a space or the line's end.
OBJ_INLINE const char* ParseCorner(const char* p, RawCorner& c) {
  c.t = c.n = 0;
  p = ParseIndex(p, c.v);
  if (!p) return nullptr;
  if (*p == '/') {
    ++p;
    if (*p != '/') {
      p = ParseIndex(p, c.t);
      if (!p) return nullptr;
    }
    if (*p == '/') {
      p = ParseIndex(p + 1, c.n);
      if (!p) return nullptr;
    }
  }
  return IsSpace(*p) || *p == '\n' ? p : nullptr;
}

}  // namespace platform::obj

#undef OBJ_INLINE

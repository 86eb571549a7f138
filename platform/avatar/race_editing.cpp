/*
 * Reads the JSON declaration of what can be edited on a race: shape values with their effects on
 * parts, and colour slots with their palettes. RaceEditing::Parse checks the nesting, then passes
 * each entry to one Reader, which checks the fields and fills the structs. The Reader keeps the
 * first error; the loops over entries stop on it, and at the end it makes Parse drop all that was
 * read. The title and both lists may be absent, so an empty object gives an editing with nothing
 * in it.
 */
#include "platform/avatar/race_editing.h"

#include <algorithm>
#include <cmath>

#include "platform/avatar/avatar_recipe.h"
#include "platform/core/json_reader.h"

namespace platform {

namespace {

// The declaration is a few levels deep; a note nested deeper is not one.
constexpr int kMaxDepth = 8;
// Factors and offsets beyond this would throw the body out of the picture.
constexpr float kMaxEffect = 10;
// Counted in bytes, so a label in UTF-8 with accented letters has room for fewer than 100
// characters.
constexpr size_t kMaxLabelBytes = 100;

// Counts open brackets outside strings and stops at the first one beyond the limit: with 8, the
// ninth open bracket refuses the text. It runs before the JSON parser so that the parser never
// meets deeper text.
bool NestedWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if ((c == '[' || c == '{') && ++depth > limit) {
      return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Reads the fields of one declaration; the first fault ends the reading.
class Reader {
 public:
  // Empty as long as nothing has failed; Parse tests this to end its loops and to decide on the
  // result.
  std::string error;

  // Returns false so that a check can fail and return in one statement. Only the first message is
  // kept: when Effect has already named the fault, the more general message from Shape changes
  // nothing.
  bool Fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }

  bool Name(const JsonValue& entry, std::string& out, const char* what) {
    auto field = entry.Find("name");
    auto text = field ? field->StringValue() : std::nullopt;
    if (!text || !IsPlainName(*text)) return Fail(std::string("a ") + what + " has no plain name");
    out = std::string(*text);
    return true;
  }

  // Without a label the name is shown instead. A label that is there but empty, too long or of
  // another kind is an error, not a reason to fall back.
  bool Label(const JsonValue& entry, const std::string& name, std::string& out) {
    auto field = entry.Find("label");
    if (!field) {
      out = name;
      return true;
    }
    auto text = field->StringValue();
    if (!text || text->empty() || text->size() > kMaxLabelBytes ||
        std::any_of(text->begin(), text->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return Fail("the label of \"" + name + "\" is not a short line of text");
    out = std::string(*text);
    return true;
  }

  // Sets no error, since the caller knows what the number was for. `out` is left alone on failure,
  // and the limit is tested before the cast to float.
  bool Number(const JsonValue& v, float& out, float limit) {
    auto n = v.NumberValue();
    if (!n || !std::isfinite(*n) || std::abs(*n) > limit) return false;
    out = static_cast<float>(*n);
    return true;
  }

  // On failure `out` may already hold the first components, so callers must not use it then.
  bool Vector(const JsonValue& v, Vec3& out) {
    if (!v.isArray() || v.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i)
      if (!Number(v[i], out[static_cast<int>(i)], kMaxEffect)) return false;
    return true;
  }

  // Channels out of range are clamped, not refused: [2, 0.5, 0] becomes 1, 0.5, 0 with alpha 1.
  // Beyond a million either way, or with a wrong count, it is no colour.
  bool Colour(const JsonValue& v, Color& out) {
    if (!v.isArray() || (v.size() != 3 && v.size() != 4)) return false;
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!Number(v[i], c[i], 1e6f)) return false;
      c[i] = std::clamp(c[i], 0.0f, 1.0f);
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }

  bool Effect(const JsonValue& e, const std::string& shape, ShapeEffect& out) {
    auto path = e.Find("path");
    auto text = path ? path->StringValue() : std::nullopt;
    // An empty path passes; ".." is refused anywhere in it, even inside a longer name.
    if (!text || text->size() > 512 || text->find("..") != std::string_view::npos ||
        std::any_of(text->begin(), text->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return Fail("an effect of \"" + shape + "\" names no part");
    out.path = std::string(*text);
    // Looks for all three keys instead of stopping at the first, so that an effect with both
    // "scale" and "position" is refused as surely as one with none.
    int kinds = 0;
    for (auto [key, kind] : {std::pair{"scale", ShapeEffect::Kind::kScale},
                             std::pair{"position", ShapeEffect::Kind::kPosition},
                             std::pair{"offset", ShapeEffect::Kind::kOffset}}) {
      auto range = e.Find(key);
      if (!range) continue;
      ++kinds;
      out.kind = kind;
      // The first triple belongs to shape value 0, the second to value 1. [[1, 1, 1], [1.2, 1.2,
      // 1.2]] gives atZero all 1 and atOne all 1.2; each number must lie within -10 to 10.
      if (!range->isArray() || range->size() != 2 || !Vector((*range)[0], out.atZero) ||
          !Vector((*range)[1], out.atOne))
        return Fail("an effect of \"" + shape + "\" needs two triples of finite numbers");
    }
    if (kinds != 1)
      return Fail("an effect of \"" + shape + "\" needs one of scale, position or offset");
    return true;
  }

  bool Shape(const JsonValue& s, ShapeValue& out) {
    if (!s.isObject()) return Fail("a shape value is not an object");
    if (!Name(s, out.name, "shape value") || !Label(s, out.name, out.label)) return false;
    // A missing default leaves the struct's own value in place. One out of range is clamped, so
    // 1.5 becomes 1.
    if (auto d = s.Find("default")) {
      if (!Number(*d, out.defaultValue, 1e6f))
        return Fail("the default of \"" + out.name + "\" is not a number");
      out.defaultValue = std::clamp(out.defaultValue, 0.0f, 1.0f);
    }
    auto effects = s.Find("effects");
    // The list of effects must be there, but it may be empty.
    if (!effects || !effects->isArray() || effects->size() > RaceEditing::kMaxEntries)
      return Fail("\"" + out.name + "\" needs a list of at most 32 effects");
    for (size_t i = 0; i < effects->size(); ++i) {
      ShapeEffect effect;
      if (!(*effects)[i].isObject() || !Effect((*effects)[i], out.name, effect))
        return Fail("an effect of \"" + out.name + "\" is not an object");
      out.effects.push_back(std::move(effect));
    }
    return true;
  }

  bool Slot(const JsonValue& s, ColourSlot& out) {
    if (!s.isObject()) return Fail("a colour slot is not an object");
    if (!Name(s, out.name, "colour slot") || !Label(s, out.name, out.label)) return false;
    // Unlike a shape value, a colour slot must state its default.
    auto d = s.Find("default");
    if (!d || !Colour(*d, out.defaultColour))
      return Fail("the default of \"" + out.name + "\" is not a colour");
    auto palette = s.Find("palette");
    if (palette) {
      if (!palette->isArray() || palette->size() > RaceEditing::kMaxEntries)
        return Fail("the palette of \"" + out.name + "\" is not a list of at most 32 colours");
      for (size_t i = 0; i < palette->size(); ++i) {
        Color c;
        if (!Colour((*palette)[i], c))
          return Fail("the palette of \"" + out.name + "\" holds a colour that is not one");
        out.palette.push_back(c);
      }
    }
    // The default colour must be among the choices, so it goes in front when the palette lacks it.
    // A slot without a palette thus offers one colour, and a full list of 32 can grow to 33. The
    // comparison is made after clamping.
    if (std::find(out.palette.begin(), out.palette.end(), out.defaultColour) == out.palette.end())
      out.palette.insert(out.palette.begin(), out.defaultColour);
    return true;
  }
};

template <class T>
bool Unique(const std::vector<T>& entries) {
  // Comparing each pair is cheap here: Parse allows at most 32 entries, which makes 496 pairs.
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t j = i + 1; j < entries.size(); ++j)
      if (entries[i].name == entries[j].name) return false;
  return true;
}

}  // namespace

// The pointer leads into `shapes` and is dead once that vector grows or is destroyed; null when no
// shape has the name.
const ShapeValue* RaceEditing::FindShape(std::string_view name) const {
  for (const ShapeValue& s : shapes)
    if (s.name == name) return &s;
  return nullptr;
}

const ColourSlot* RaceEditing::FindColour(std::string_view name) const {
  for (const ColourSlot& c : colours)
    if (c.name == name) return &c;
  return nullptr;
}

std::optional<RaceEditing> RaceEditing::Parse(std::string_view text, std::string& error) {
  if (!NestedWithin(text, kMaxDepth)) {
    error = "it is nested too deep";
    return std::nullopt;
  }
  auto doc = JsonDocument::Parse(text);
  if (!doc || !doc->root().isObject()) {
    error = "it is not a JSON object";
    return std::nullopt;
  }
  Reader read;
  RaceEditing editing;
  if (auto title = doc->root().Find("title")) {
    auto text = title->StringValue();
    // An empty title is accepted here, though an empty label is not.
    if (!text || text->size() > kMaxLabelBytes ||
        std::any_of(text->begin(), text->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      read.Fail("the title is not a short line of text");
    else
      editing.title = std::string(*text);
  }
  // Gives null both for a list that is absent and for one that is unusable; only the second sets
  // an error, so only the second refuses the declaration.
  auto list = [&](const char* key) -> std::optional<JsonValue> {
    auto v = doc->root().Find(key);
    if (!v) return std::nullopt;
    if (!v->isArray() || v->size() > kMaxEntries) {
      read.Fail(std::string("\"") + key + "\" is not a list of at most 32 entries");
      return std::nullopt;
    }
    return v;
  };
  if (auto shapes = list("shapes"))
    for (size_t i = 0; i < shapes->size() && read.error.empty(); ++i) {
      ShapeValue s;
      // The entry is kept only when all of it was read. Each false from Shape comes with an error,
      // which also ends the loop.
      if (read.Shape((*shapes)[i], s)) editing.shapes.push_back(std::move(s));
    }
  if (auto colours = list("colours"))
    for (size_t i = 0; i < colours->size() && read.error.empty(); ++i) {
      ColourSlot c;
      if (read.Slot((*colours)[i], c)) editing.colours.push_back(std::move(c));
    }
  // Shapes and colours are tested apart, so a shape value and a colour slot may share a name.
  // FindShape and FindColour return the first match, and a second entry of the same name could
  // never be found.
  if (read.error.empty() && (!Unique(editing.shapes) || !Unique(editing.colours)))
    read.Fail("a name is declared twice");
  if (!read.error.empty()) {
    error = read.error;
    return std::nullopt;
  }
  return editing;
}

}  // namespace platform

// The catalogue's optional print height: kept when it is there and makes
// sense, left out otherwise, never a reason to refuse the catalogue.
#include <gtest/gtest.h>

#include <string>

#include "account/catalogue.h"

namespace {

// Builds a catalogue with one otherwise valid figure. height_field is pasted in raw after
// preview_url, so it must be empty or begin with its own comma.
std::string CatalogueWith(const std::string& height_field) {
  return R"({"personModels":[{"name":"anna","is_raw":1,"scan_id":"10571","kivo_asset_url":"u","title":"Anna",)"
         R"("preview_url":"p")" +
         height_field + R"(}],"environmentModels":[]})";
}

TEST(PrintHeight, TheCatalogueKeepsAnOrderedPrintHeightAndIgnoresItsAbsence) {
  struct Case {
    const char* what;
    std::string field;
    float expected;
  };
  // An expected 0 covers both a missing height and a refused one: the number 20 is kept, while the
  // text "20", null, -5 and 100000 all end as 0.
  const Case cases[] = {
      {"absent", "", 0},
      {"twenty centimetres", R"(,"print_height_cm":20)", 20},
      {"a fraction", R"(,"print_height_cm":12.5)", 12.5f},
      {"a text", R"(,"print_height_cm":"20")", 0},
      {"nothing", R"(,"print_height_cm":null)", 0},
      {"negative", R"(,"print_height_cm":-5)", 0},
      {"taller than any print", R"(,"print_height_cm":100000)", 0},
      {"an object", R"(,"print_height_cm":{"cm":20})", 0},
  };
  for (const Case& c : cases) {
    sculptora::Catalogue catalogue;
    std::string error;
    // A bad height must not fail the parse; only the height itself is dropped.
    ASSERT_TRUE(sculptora::ParseCatalogueText(CatalogueWith(c.field), catalogue, error))
        << c.what << ": " << error;
    ASSERT_EQ(catalogue.models.size(), 1u) << c.what;
    EXPECT_FLOAT_EQ(catalogue.models[0].print_height_cm, c.expected) << c.what;
    // The neighbouring field shows that a refused height leaves the figure intact.
    EXPECT_EQ(catalogue.models[0].scan_id, "10571") << c.what;
  }
}

}  // namespace

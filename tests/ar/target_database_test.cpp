// The image-target database: what the tool writes reads back whole, and a
// damaged file of either kind is refused with a reason, never half read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ar/ar_test_support.h"
#include "platform/ar/target_database.h"

using platform::Bytes;
using namespace platform::ar;

namespace {

std::vector<TargetEntry> SmallEntries() {
  TargetEntry e;
  e.name = "Card";
  e.width = 40, e.height = 20;
  e.png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  TargetFeatureLevel level;
  level.scale = 0.5f;
  level.keypoints = {{1, 2, 31, 90, 0.5f, 0}, {39, 19, 31, 180, 0.25f, 1}};
  // One descriptor for each of the two keypoints, laid end to end.
  level.descriptors.assign(2 * kDescriptorBytes, 0xab);
  e.levels = {level};
  return {e};
}

// A correct list for SmallEntries, used at the end of the list test to show that the data there is
// good.
const char* kList = R"(<?xml version="1.0"?>
<TargetDatabase version="1"><ImageTarget name="Card" width="0.2" height="0.1"/></TargetDatabase>)";

// The list and the data are written separately and read together, so this also shows that the two
// writers agree on the target's name and shape.
TEST(TargetDatabase, WhatIsWrittenReadsBackWhole) {
  Bytes dat = WriteTargetData(SmallEntries());
  std::string xml = WriteTargetList({{"Card", 0.2, 0.1}});
  TargetDatabase db;
  auto error = ReadTargetDatabase(xml, dat, db);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(db.targets.size(), 1u);
  EXPECT_EQ(db.targets[0].name, "Card");
  EXPECT_DOUBLE_EQ(db.targets[0].width_m, 0.2);
  ASSERT_EQ(db.entries.size(), 1u);
  EXPECT_EQ(db.entries[0].png, SmallEntries()[0].png);
  ASSERT_EQ(db.entries[0].levels.size(), 1u);
  EXPECT_EQ(db.entries[0].levels[0].keypoints.size(), 2u);
  EXPECT_FLOAT_EQ(db.entries[0].levels[0].keypoints[1].x, 39);
  EXPECT_EQ(db.entries[0].levels[0].descriptors, SmallEntries()[0].levels[0].descriptors);
}

TEST(TargetDatabase, TheBuiltSamplesHoldThePostcardAndTheSheet) {
  TargetDatabase db = ar_testing::SampleTargets();
  ASSERT_EQ(db.targets.size(), 2u);
  EXPECT_EQ(db.targets[0].name, "StudioPostcard");
  // 148 x 105 mm is an A6 card lying on its side.
  EXPECT_NEAR(db.targets[0].width_m, 0.148, 1e-9);
  EXPECT_NEAR(db.targets[0].height_m, 0.105, 1e-9);
  EXPECT_EQ(db.targets[1].name, "StudioSheet");
  for (const TargetEntry& e : db.entries) {
    EXPECT_GE(e.levels.size(), 3u) << e.name << " has features at several scales";
    size_t features = 0;
    for (const auto& l : e.levels) features += l.keypoints.size();
    EXPECT_GT(features, 800u) << e.name;
  }
}

// Writes a 32-bit value at an offset of the data file.
void Poke32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Each case breaks one thing in an otherwise good file, and the reason must name that thing. This
// shows that the reader checks a field before relying on it and does not leave everything to the
// checksum, which would report the same error for all.
TEST(TargetDatabase, DamagedDataIsRefusedWithAReason) {
  const Bytes good = WriteTargetData(SmallEntries());
  // Offsets: magic 0, version 4, count 8, name length 12, name 14, width 18,
  // height 22, png length 26, png 30..36, level count 37, scale 39, count 43.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* reason;
  };
  // The offsets follow from the entry: "Card" takes bytes 14 to 17, so the width starts at 18, and
  // the seven png bytes end at 36. The first keypoint's x therefore sits at 47, just behind the
  // feature count. A flipped descriptor bit leaves every length and range valid, so only the
  // checksum can notice it.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "not a target data file"},
      {"another file", [](Bytes& b) { b[0] = 'P'; }, "not a target data file"},
      {"a later version", [](Bytes& b) { Poke32(b, 4, 2); }, "unknown data version"},
      {"no entries", [](Bytes& b) { Poke32(b, 8, 0); }, "entry count out of range"},
      {"a million entries", [](Bytes& b) { Poke32(b, 8, 1000000); }, "entry count out of range"},
      {"a name longer than the file",
       [](Bytes& b) {
         // Both bytes of the length are set, which makes it 65535, far more than this small file
         // holds.
         b[12] = 0xff;
         b[13] = 0xff;
       },
       "bad name length"},
      {"a control character in the name", [](Bytes& b) { b[15] = '\n'; }, "control characters"},
      {"a picture 100000 pixels wide", [](Bytes& b) { Poke32(b, 18, 100000); },
       "picture size out of range"},
      {"a picture longer than the file", [](Bytes& b) { Poke32(b, 26, 1u << 30); },
       "picture length out of range"},
      {"too many levels", [](Bytes& b) { b[37] = 200; }, "feature level count out of range"},
      {"a negative scale",
       [](Bytes& b) {
         float f = -1;
         std::memcpy(b.data() + 39, &f, 4);
       },
       "feature scale"},
      {"more features than bytes", [](Bytes& b) { Poke32(b, 43, 5000); },
       "cut short in its features"},
      {"a feature outside the picture",
       [](Bytes& b) {
         float f = 1e6f;
         std::memcpy(b.data() + 47, &f, 4);
       },
       "outside its picture"},
      {"a changed descriptor", [](Bytes& b) { b[b.size() - 40] ^= 1; }, "checksum mismatch"},
      {"cut in the checksum", [](Bytes& b) { b.resize(b.size() - 5); },
       "cut short in its checksum"},
      {"bytes after the end", [](Bytes& b) { b.push_back(0); }, "bytes after the last entry"},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    std::vector<TargetEntry> out;
    auto error = ReadTargetData(b.data(), b.size(), out);
    ASSERT_TRUE(error) << c.what;
    EXPECT_NE(error->find(c.reason), std::string::npos) << c.what << ": " << *error;
    // Nothing of a refused file may reach the caller, not even entries read before the damage was
    // found.
    EXPECT_TRUE(out.empty()) << c.what;
  }
  // Every cut of the file is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<TargetEntry> out;
    EXPECT_TRUE(ReadTargetData(good.data(), n, out)) << "cut at " << n;
  }
}

// The data is good throughout and only the list changes. The last three cases are sound XML and
// fail on more than one value: a name the data lacks, a name given twice, and a 0.1 x 0.1 print
// for a picture of 40 x 20.
TEST(TargetDatabase, DamagedListsAndMismatchesAreRefused) {
  const Bytes dat = WriteTargetData(SmallEntries());
  struct Case {
    const char* what;
    std::string xml;
    const char* reason;
  };
  const Case cases[] = {
      {"not XML", "<TargetDatabase", "not XML"},
      {"another root", "<Targets version=\"1\"/>", "no <TargetDatabase>"},
      {"a later version", "<TargetDatabase version=\"2\"/>", "unknown version"},
      {"no targets", "<TargetDatabase version=\"1\"/>", "no targets listed"},
      {"no name",
       "<TargetDatabase version=\"1\"><ImageTarget width=\"0.2\" height=\"0.1\"/></TargetDatabase>",
       "bad name"},
      {"a size of nothing",
       "<TargetDatabase version=\"1\"><ImageTarget name=\"Card\" width=\"0\" "
       "height=\"0.1\"/></TargetDatabase>",
       "printed size out of range"},
      {"a size that is no number",
       "<TargetDatabase version=\"1\"><ImageTarget name=\"Card\" width=\"wide\" "
       "height=\"0.1\"/></TargetDatabase>",
       "printed size out of range"},
      {"a target without data",
       "<TargetDatabase version=\"1\"><ImageTarget name=\"Other\" width=\"0.2\" "
       "height=\"0.1\"/></TargetDatabase>",
       "has no data"},
      {"a target listed twice",
       "<TargetDatabase version=\"1\"><ImageTarget name=\"Card\" width=\"0.2\" height=\"0.1\"/>"
       "<ImageTarget name=\"Card\" width=\"0.2\" height=\"0.1\"/></TargetDatabase>",
       "listed twice"},
      {"a square print of a long picture",
       "<TargetDatabase version=\"1\"><ImageTarget name=\"Card\" width=\"0.1\" "
       "height=\"0.1\"/></TargetDatabase>",
       "shape does not match"},
  };
  for (const Case& c : cases) {
    TargetDatabase db;
    auto error = ReadTargetDatabase(c.xml, dat, db);
    ASSERT_TRUE(error) << c.what;
    EXPECT_NE(error->find(c.reason), std::string::npos) << c.what << ": " << *error;
    EXPECT_TRUE(db.targets.empty()) << c.what;
  }
  // The same data with a correct list is accepted, so the refusals above come from the lists.
  TargetDatabase db;
  EXPECT_FALSE(ReadTargetDatabase(kList, dat, db));
}

// Compares the printable cards byte for byte, so a card that was built anew but not copied to
// docs/ fails here.
TEST(PrintableCards, TheCardsInTheDocsAreTheOnesTheBuildPutsOnTheShop) {
  for (const char* card : {"studio-postcard.pdf", "studio-sheet.pdf"}) {
    auto built = platform::ReadFileBytes(std::string(SCULPTORA_CONTENT_DIR) + "/cards/" + card);
    auto docs = platform::ReadFileBytes(std::string(SCULPTORA_SOURCE_DIR) + "/docs/" + card);
    ASSERT_TRUE(built && docs) << card;
    // Compared inside EXPECT_TRUE, so a mismatch prints the advice and not the bytes of two PDF
    // files.
    EXPECT_TRUE(*built == *docs) << card
                                 << ": docs/ holds an old copy; copy build/shop-content/cards/"
                                 << card;
    // Two equal files could both be wrong, so the first five bytes are checked for the mark that a
    // PDF begins with.
    EXPECT_EQ(std::string(built->begin(), built->begin() + 5), "%PDF-") << card;
  }
}

}  // namespace

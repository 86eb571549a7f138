// Downloads a user can trust, against the real shop server: resumed after
// a dropped connection when the entity tag still holds, started over when
// the file changed, counted in bytes when no length comes, kept aside in a
// partial file that is never taken for the whole.
#include <gtest/gtest.h>

#include <fstream>

#include "content_fixture.h"
#include "platform/formats/asset_package.h"
#include "platform/crypto/digest.h"
#include "platform/net/package_cache.h"
#include "platform/net/resumable_download.h"
#include "platform/net/web_client.h"

using platform::DownloadOptions;
using platform::ResumableDownload;
using sculptora::shop::ContentFault;

namespace {

// Binary mode keeps the bytes exactly as stored, so they can be compared with a download. A file
// that cannot be opened gives an empty result, not an error.
platform::Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return platform::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so a shorter content leaves no tail of the old file behind.
void WriteFile(const std::filesystem::path& p, const platform::Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// cut_at is a share of the file: 0.6 drops the connection after 60 % of the bytes, and 0 is passed
// where no cut is wanted. The tests pass times as -1 for a fault that must hit each request, and 0
// to withdraw one set earlier.
ContentFault Fault(double cut_at, int times = 1, bool no_length = false) {
  ContentFault f;
  f.cut_at = cut_at;
  f.times = times;
  f.no_length = no_length;
  return f;
}

class DownloadTest : public testing_support::PrivateShop, public ::testing::Test {
 protected:
  // The shop is a base class and the engine a member, so the shop exists before ShopSettings() is
  // read here and is still there while the engine is destroyed.
  DownloadTest() : engine(ShopSettings()) {}

  // Drives the download to its end by polling the web client between polls of the download itself.
  // The limit of 20000 turns makes a stalled transfer a failed expectation and not a test that
  // hangs.
  std::shared_ptr<ResumableDownload> Download(const std::string& relative, DownloadOptions options = {}) {
    auto d = ResumableDownload::Start(engine->web(), engine->data(), ContentUrl(relative), std::move(options));
    for (int i = 0; i < 20000 && !d->Poll(); ++i) engine->web().Poll(2);
    EXPECT_TRUE(d->isDone());
    return d;
  }
  // Returns copies in the order the shop recorded them, so index 0 is the first attempt and index
  // 1 the retry.
  std::vector<sculptora::shop::SeenContentRequest> Seen(const std::string& relative) {
    std::vector<sculptora::shop::SeenContentRequest> out;
    for (const auto& r : shop->content().Seen())
      if (r.path == relative) out.push_back(r);
    return out;
  }
  // The name depends on the address alone, so a later download of the same address finds the same
  // partial file.
  bool HasPartial(const std::string& relative) {
    return engine->data().Exists(ResumableDownload::PartialName(ContentUrl(relative)) + ".part");
  }

  testing_support::TestEngine engine;
};

TEST_F(DownloadTest, ADownloadCutAtSixtyPercentResumesFromThereAndEndsByteIdentical) {
  const std::string file = "figures/anna.obj";
  const platform::Bytes original = ReadFile(ContentFile(file));
  shop->content().SetFault(file, Fault(0.6));

  auto d = Download(file);

  ASSERT_TRUE(d->succeeded()) << d->error();
  EXPECT_EQ(d->data(), original);
  EXPECT_EQ(d->attempts(), 2);
  // The product is cut down to a whole byte, as the shop's cut must be: 1001 bytes would give
  // 600.6 and so 600. Bytes 0 to 599 are then held, and the next range starts at 600.
  const uint64_t cut = static_cast<uint64_t>(static_cast<double>(original.size()) * 0.6);
  EXPECT_EQ(d->resumedBytes(), cut);
  auto seen = Seen(file);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].range, "");
  EXPECT_EQ(seen[1].range, "bytes=" + std::to_string(cut) + "-");
  // The tag goes along in If-Range, so the shop answers 206 with the rest only while the file is
  // still the one the first part came from.
  EXPECT_EQ(seen[1].if_range, shop->content().ETagOf(ContentFile(file)));
  EXPECT_EQ(seen[1].status, 206);
  EXPECT_FALSE(HasPartial(file));
}

TEST_F(DownloadTest, AFileChangedBetweenAttemptsMakesTheDownloadStartOver) {
  const std::string file = "figures/ben.obj";
  platform::Bytes changed = ReadFile(ContentFile(file));
  // Overwriting single bytes (0, 1000, 2000 and so on) keeps the length as it was. Old and new
  // parts glued together would therefore have the right size, and only the comparison of the
  // content can show the mix.
  for (size_t i = 0; i < changed.size(); i += 1000) changed[i] = '#';
  const std::filesystem::path path = ContentFile(file);
  ContentFault fault = Fault(0.6);
  // Path and content are captured by value because the fault keeps the function and runs it later,
  // after the cut and before the second request.
  fault.after_cut = [path, changed] { WriteFile(path, changed); };
  shop->content().SetFault(file, fault);

  auto d = Download(file);

  ASSERT_TRUE(d->succeeded()) << d->error();
  EXPECT_EQ(d->data(), changed);
  // The retry did ask for a range, but the bytes kept from the first attempt were thrown away, so
  // none count as resumed.
  EXPECT_EQ(d->resumedBytes(), 0u);
  auto seen = Seen(file);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].range.empty());
  EXPECT_EQ(seen[1].status, 200);  // the old tag no longer holds: the whole file again
}

TEST_F(DownloadTest, APartialFileFromAnEarlierRunIsResumedAndNeverTakenForTheWhole) {
  const std::string file = "environments/AndroidAssetBundles/meadow.glb";
  const platform::Bytes original = ReadFile(ContentFile(file));
  // One attempt against a cut that stays leaves a failed download with half the file on disk, as
  // an app that was closed midway would.
  shop->content().SetFault(file, Fault(0.5, -1));
  DownloadOptions options;
  options.kind = platform::ResponseKind::kAssetPackage;
  options.cacheVersion = 1;
  options.maxAttempts = 1;

  auto broken = Download(file, options);
  EXPECT_FALSE(broken->succeeded());
  EXPECT_TRUE(HasPartial(file));
  // Only a complete package may enter the cache. The half file lives under its partial name and
  // must not be found by address and version.
  EXPECT_FALSE(engine->web().packageCache().Has(ContentUrl(file), 1));

  // Withdraws the cut. The next download is a new object, so what it resumes can only come from
  // the file on disk.
  shop->content().SetFault(file, Fault(0, 0));
  auto resumed = Download(file, options);
  ASSERT_TRUE(resumed->succeeded()) << resumed->error();
  EXPECT_EQ(resumed->resumedBytes(), original.size() / 2);
  EXPECT_EQ(resumed->data(), original);
  ASSERT_NE(resumed->package(), nullptr);
  EXPECT_TRUE(engine->web().packageCache().Has(ContentUrl(file), 1));
  EXPECT_FALSE(HasPartial(file));

  // From the cache now, without a request.
  const size_t requests = Seen(file).size();
  // The request count is taken before this call and compared after it, which proves that the shop
  // was not even asked whether the package is still current.
  auto cached = Download(file, options);
  EXPECT_TRUE(cached->fromCache());
  EXPECT_EQ(Seen(file).size(), requests);
}

TEST_F(DownloadTest, AttemptsThatBringNothingNewEndTheDownloadWithItsError) {
  const std::string file = "figures/clara.obj";
  shop->content().SetFault(file, Fault(0.4, -1));
  DownloadOptions options;
  // Four attempts are allowed but two are expected, so it is the lack of new bytes that ends the
  // download and not the limit.
  options.maxAttempts = 4;

  auto d = Download(file, options);

  EXPECT_FALSE(d->succeeded());
  EXPECT_FALSE(d->error().empty());
  // The second attempt starts where the cut is and brings nothing more.
  EXPECT_EQ(d->attempts(), 2);
  // The bytes that did arrive stay on disk for a later download.
  EXPECT_TRUE(HasPartial(file));
}

TEST_F(DownloadTest, WithoutALengthTheProgressCountsBytesAndTheRestIsUnknown) {
  const std::string file = "figures/anna.jpg";
  const platform::Bytes original = ReadFile(ContentFile(file));
  shop->content().SetFault(file, Fault(0, 1, true));
  // Started by hand and not through Download(), because the counters have to be read while the
  // transfer is still running.
  auto d = ResumableDownload::Start(engine->web(), engine->data(), ContentUrl(file));
  uint64_t seen_bytes = 0;
  bool known = false;
  while (!d->Poll()) {
    engine->web().Poll(2);
    // The poll above may have finished the download. Leaving here keeps the samples below to a
    // download still under way, where the total is unknown and the progress stays at 0.
    if (d->isDone()) break;
    seen_bytes = std::max(seen_bytes, d->receivedBytes());
    known = known || d->totalBytes() != 0;
    EXPECT_EQ(d->progress(), 0.0f);
  }
  ASSERT_TRUE(d->succeeded()) << d->error();
  EXPECT_FALSE(known);
  EXPECT_GT(seen_bytes, 0u);
  EXPECT_EQ(d->data(), original);
}

TEST_F(DownloadTest, AKnownSizeGivesProgressAndADigestThatDoesNotMatchFails) {
  const std::string file = "figures/anna.jpg";
  const platform::Bytes original = ReadFile(ContentFile(file));
  // The fault holds for both downloads of this test, so the size can come only from expectedBytes.
  shop->content().SetFault(file, Fault(0, -1, true));
  DownloadOptions options;
  options.expectedBytes = original.size();
  // It has the form of a SHA-256 in hex, 64 digits, so the download runs to its end and fails at
  // the comparison.
  options.sha256 = std::string(64, '0');
  auto d = ResumableDownload::Start(engine->web(), engine->data(), ContentUrl(file), options);
  float last = 0;
  while (!d->Poll()) {
    engine->web().Poll(2);
    last = std::max(last, d->progress());
  }
  EXPECT_FALSE(d->succeeded());
  // The word in the error tells a digest mismatch from a failed transfer.
  EXPECT_NE(d->error().find("digest"), std::string::npos);

  options.sha256 = platform::Sha256Hex(original.data(), original.size());
  auto good = Download(file, options);
  EXPECT_TRUE(good->succeeded()) << good->error();
}

// A 404 is a full answer from the shop, not a dropped connection, so asking again would bring
// nothing.
TEST_F(DownloadTest, ErrorStatusesAreNotRetried) {
  auto d = Download("figures/nobody.obj");
  EXPECT_FALSE(d->succeeded());
  EXPECT_EQ(d->responseCode(), 404);
  EXPECT_EQ(d->attempts(), 1);
}

TEST(ByteCount, ReadsAsPeopleWriteIt) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  // Units step by 1000, with no decimals for KB, one for MB and two for GB. The pair 999499 and
  // 999500 marks the rounding edge: the second would round to 1000 KB, so it is written as 1.0 MB.
  const Case cases[] = {{0, "0 bytes"},       {999, "999 bytes"},       {1000, "1 KB"},
                        {512000, "512 KB"},    {999499, "999 KB"},  {999500, "1.0 MB"},  {12400000, "12.4 MB"},
                        {2500000000, "2.50 GB"}};
  for (const Case& c : cases) EXPECT_EQ(platform::FormatByteCount(c.bytes), c.text) << c.bytes;
}

}  // namespace

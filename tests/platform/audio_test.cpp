// Sound: clips from WAV and OGG, sources that play, loop, stop and overlap
// one-shots, timed on the virtual clock (the dummy driver in CI).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/audio/audio_source.h"
#include "platform/core/game_object.h"
#include "test_support.h"

using platform::AudioSource;

namespace {

// Half a second of a 440 Hz tone, 16-bit mono PCM at 22,050 Hz.
platform::Bytes HalfSecondWav() {
  // Gives 11,025 frames of two bytes each, so 22,050 bytes of sound.
  const uint32_t rate = 22050, frames = rate / 2;
  platform::Bytes out;
  // Writes the lowest byte first by shifting, so the file comes out little-endian, as WAV
  // requires, on a machine of either byte order.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { out.push_back(v & 255), out.push_back(v >> 8); };
  auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i])); };
  // The size leaves out the first 8 bytes of the file. The 36 is made of 4 for the WAVE tag, 24
  // for the format chunk and 8 for the data chunk's header; the samples come on top.
  tag("RIFF"), u32(36 + frames * 2), tag("WAVE");
  // In order: chunk size, PCM, one channel, frames per second, bytes per second, bytes per frame,
  // bits per sample. The values depend on each other, so a change of channels or sample width must
  // be carried through all of them and the data size.
  tag("fmt "), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  tag("data"), u32(frames * 2);
  // Each sample goes through a signed 16-bit value first, because converting a negative double
  // straight to an unsigned type is undefined. The second cast keeps the bit pattern.
  for (uint32_t i = 0; i < frames; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate))));
  return out;
}

class AudioTest : public ::testing::Test {
 protected:
  // A failed assertion here makes the test framework skip the test body, so the tests can use the
  // clips and the source without checking them again.
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    auto sounds = engine->streamingAssets().root() / "sounds";
    std::filesystem::create_directories(sounds);
    platform::Bytes wav = HalfSecondWav();
    ASSERT_TRUE(platform::WriteFileAtomically(sounds / "tone.wav", wav.data(), wav.size()));
    // Without an overwrite option this throws when the target exists, so the engine's sounds
    // folder must not already hold a jump.ogg.
    std::filesystem::copy_file(std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "sounds" / "jump.ogg",
                               sounds / "jump.ogg");
    // Begins with a real RIFF tag, so a look at the first four bytes is not enough to refuse it.
    // Its size includes the closing zero byte.
    const char junk[] = "RIFF....not a sound at all";
    ASSERT_TRUE(platform::WriteFileAtomically(sounds / "junk.wav", junk, sizeof junk));
    ASSERT_TRUE(engine->audio().available());
    tone = engine->audio().Load("sounds/tone.wav");
    jump = engine->audio().Load("sounds/jump.ogg");
    ASSERT_TRUE(tone && jump);
    source = engine->CreateObject("Speaker")->AddComponent<AudioSource>();
  }
  // Turns the record of started sounds into plain strings, marking one-shots, so that a test can
  // compare order and kind in one check.
  std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (const auto& s : engine->audio().started()) out.push_back(s.clip + (s.one_shot ? " once" : ""));
    return out;
  }

  testing_support::TestEngine engine;
  std::shared_ptr<platform::AudioClip> tone, jump;
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, ClipsDecodeFromWavAndOggAndBadFilesAreRefused) {
  EXPECT_NEAR(tone->length(), 0.5f, 0.01f);
  EXPECT_NEAR(jump->length(), 0.16f, 0.03f);
  // Compares pointers: a second load must hand out the same clip, not an equal copy.
  EXPECT_EQ(engine->audio().Load("sounds/tone.wav"), tone) << "decoded once";
  EXPECT_FALSE(engine->audio().Load("sounds/junk.wav"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Sound \"sounds/junk.wav\" cannot be read"));
  EXPECT_FALSE(engine->audio().Load("sounds/none.ogg"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Sound \"sounds/none.ogg\" is missing"));
  std::string error;
  // Decode gives its reason through the error string, where the failed loads above are checked
  // through the log.
  EXPECT_FALSE(engine->audio().Decode({}, "empty", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AudioTest, AClipPlaysForItsLengthOnTheEnginesClock) {
  source->clip = tone;
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  engine->RunFor(0.25);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.25f, 0.02f);
  // About 0.25 s of the half-second clip is left here. The 1 s wait would use that up if paused
  // time counted; the later 0.3 s does use it up.
  source->Pause();
  engine->RunFor(1);
  EXPECT_FALSE(source->isPlaying());
  source->UnPause();
  EXPECT_TRUE(source->isPlaying()) << "paused time does not count";
  engine->RunFor(0.3);
  EXPECT_FALSE(source->isPlaying());

  source->loop = true;
  source->Play();
  // Four times the clip's length, so only looping can keep it playing.
  engine->RunFor(2);
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  // Only the two calls to Play are listed: neither resuming after the pause nor the loop's repeats
  // count as a start.
  EXPECT_EQ(Started(), (std::vector<std::string>{"sounds/tone.wav", "sounds/tone.wav"}));
}

TEST_F(AudioTest, OneShotsOverlapTheMainClipAndStopStopsThemAll) {
  source->clip = tone;
  source->loop = true;
  source->set_volume(0.5f);
  source->Play();
  source->PlayOneShot(jump);
  source->PlayOneShot(jump, 0.5f);
  EXPECT_TRUE(source->isPlaying()) << "one-shots leave the main clip playing";
  EXPECT_EQ(Started(), (std::vector<std::string>{"sounds/tone.wav", "sounds/jump.ogg once", "sounds/jump.ogg once"}));
  // The source's volume and the one-shot's own are multiplied: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(engine->audio().started()[2].volume, 0.25f);
  EXPECT_EQ(engine->audio().started()[1].object, "Speaker");
  source->gameObject().SetActive(false);
  EXPECT_FALSE(source->isPlaying()) << "disabling stops it";
  source->gameObject().SetActive(true);
  source->PlayOneShot(nullptr);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "was given no clip"));
  source->clip = nullptr;
  source->Play();
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "has no clip to play"));
  // Still the three sounds from the top of the test: switching the object back on restarted
  // nothing, and the two calls without a clip added no entry.
  EXPECT_EQ(engine->audio().started().size(), 3u);
}

TEST_F(AudioTest, PlayOnAwakeStartsWithTheObjectAndVolumesStayInRange) {
  platform::GameObject* holder = engine->CreateObject("Holder");
  // The object is inactive while the source is set up, so the clip and the flag are in place
  // before it first becomes active.
  holder->SetActive(false);
  auto* speaker = holder->AddComponent<AudioSource>();
  speaker->clip = tone;
  speaker->playOnAwake = true;
  EXPECT_TRUE(engine->audio().started().empty());
  holder->SetActive(true);
  EXPECT_TRUE(speaker->isPlaying());
  // Values outside 0 to 1 are pulled to the nearer end, not refused.
  speaker->set_volume(3);
  EXPECT_FLOAT_EQ(speaker->volume(), 1);
  speaker->set_volume(-1);
  EXPECT_FLOAT_EQ(speaker->volume(), 0);
}

}  // namespace

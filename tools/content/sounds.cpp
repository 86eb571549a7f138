/*
 * Synthesises short tones and a music loop as float samples, encodes them with libvorbis and
 * writes them to disk. Tone mixes into a buffer, so sounds are built by calling it repeatedly on
 * the same vector. EncodeOggVorbis reports failure as an empty vector, which WriteFile turns into
 * false, and MakeSounds stops at the first false.
 */
#include "sounds.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <fstream>
#include <string>

namespace content {

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 6.2831853f;

// The page points into memory owned by the ogg stream and is overwritten by later calls, so its
// bytes are copied out at once.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// A tone whose pitch glides from `from` to `to` Hz, with a quick attack
// and an exponential fade.
void Tone(std::vector<float>& out, float start, float seconds, float from, float to, float level, float decay) {
  size_t first = static_cast<size_t>(start * kRate), count = static_cast<size_t>(seconds * kRate);
  // The buffer only grows, and samples are added below, so overlapping tones mix instead of
  // replacing each other.
  if (out.size() < first + count) out.resize(first + count, 0);
  float phase = 0;
  for (size_t i = 0; i < count; ++i) {
    float t = static_cast<float>(i) / kRate;
    float f = from + (to - from) * (t / seconds);
    // Phase is summed sample by sample because the pitch moves; computing it as frequency times t
    // would bend the glide beyond its end pitch.
    phase += kTwoPi * f / kRate;
    // The attack reaches full level after 5 ms, which avoids a click at the start.
    float envelope = std::min(1.0f, t * 200) * std::exp(-decay * t);
    // A little of the second harmonic makes it less of a test tone.
    out[first + i] += level * envelope * (std::sin(phase) + 0.25f * std::sin(2 * phase));
  }
}

bool WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  // Checked before opening, so a failed encode does not truncate a file that is already there.
  if (bytes.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<float> Music() {
  // Eight bars of a four-chord arpeggio, one second each, that loops cleanly.
  const float roots[4] = {220.0f, 174.61f, 261.63f, 196.0f};
  const float steps[4] = {1.0f, 1.2599f, 1.4983f, 2.0f};
  std::vector<float> out(static_cast<size_t>(8 * kRate), 0);
  for (int bar = 0; bar < 8; ++bar)
    for (int note = 0; note < 8; ++note) {
      // Bar 1, note 5 takes 174.61 * 1.2599, about 220 Hz.
      float f = roots[bar % 4] * steps[note % 4];
      // Notes start every 0.125 s and last 0.12 s; the final one ends at 7.995 s, so no tail
      // crosses the loop point.
      Tone(out, bar + note * 0.125f, 0.12f, f, f, 0.18f, 14);
    }
  out.resize(static_cast<size_t>(8 * kRate));
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int rate) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, rate, 0.3f) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  // The analysis state keeps a pointer to info, which must therefore outlive it; the clean-up
  // below runs in reverse order.
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);  // a fixed serial: the same bytes on every build

  ogg_packet header, comments, codebooks;
  // Vorbis requires these three headers first and in this order. The flush after them ends their
  // page, so audio begins on a fresh one.
  vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &comments);
  ogg_stream_packetin(&stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) Append(out, page);

  // Takes each block the encoder has ready through analysis and bitrate management into packets,
  // writing out only pages that are full.
  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) Append(out, page);
      }
    }
  };
  constexpr size_t kChunk = 4096;
  for (size_t at = 0; at < samples.size(); at += kChunk) {
    // Never zero inside the loop, which matters because writing zero samples means end of stream.
    // 10000 samples go in as 4096, 4096 and 1808.
    size_t n = std::min(kChunk, samples.size() - at);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) buffer[0][i] = samples[at + i];
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
  }
  // Marks the end, so the encoder releases the blocks it still holds; the flush then writes the
  // last, partly filled page.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page)) Append(out, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

bool MakeSounds(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::vector<float> jump, fall, diamond;
  Tone(jump, 0, 0.16f, 320, 720, 0.5f, 18);
  Tone(fall, 0, 0.7f, 520, 110, 0.5f, 4);
  Tone(diamond, 0, 0.25f, 1318.5f, 1318.5f, 0.35f, 10);
  // Overlaps the first note from 0.09 to 0.25 s. Each peaks below 0.35 * 1.25 = 0.44, so the sum
  // stays under 1.
  Tone(diamond, 0.09f, 0.3f, 1975.5f, 1975.5f, 0.35f, 9);
  return WriteFile(dir / "jump.ogg", EncodeOggVorbis(jump, kRate)) &&
         WriteFile(dir / "fall.ogg", EncodeOggVorbis(fall, kRate)) &&
         WriteFile(dir / "diamond.ogg", EncodeOggVorbis(diamond, kRate)) &&
         WriteFile(dir / "music.ogg", EncodeOggVorbis(Music(), kRate));
}

}  // namespace content

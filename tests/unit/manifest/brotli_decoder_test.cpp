/*
 * Holds decode() against known plain bytes or against what the system library makes of the same
 * stream. The streams come from four sources: the library's encoder at many settings, the embedded
 * assets, built streams that carry one dictionary word, and damaged or random bytes. The
 * dictionary test also calls append_transformed_word directly, so a wrong transform can be told
 * from a wrong decoder. Generated input comes from fixed seeds, which makes a failure repeatable.
 */
#include "manifest/brotli/decoder.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "manifest/brotli/dictionary.h"
#include "manifest/brotli/transforms.h"
#include "manifest/embedded_asset_record.h"
#include "tools/brotli_dictionary/dictionary_reference_stream.h"

// The program's own brotli decoder against the system's encoder and decoder.
namespace kivo::manifest::brotli {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The size goes in as the room in the buffer and comes back as the bytes written, and the buffer
// is then cut to it. The 1024 extra bytes give room beyond the library's own bound.
Bytes encode(const Bytes& plain, int quality, int window, BrotliEncoderMode mode) {
  Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 1024);
  std::size_t size = out.size();
  EXPECT_EQ(
      BrotliEncoderCompress(quality, window, mode, plain.size(), plain.data(), &size, out.data()),
      BROTLI_TRUE);
  out.resize(size);
  return out;
}

// The limit is the whole output buffer, so a stream that decodes to more than that counts as a
// failure and gives nullopt. Callers must choose it at least as large as the longest output they
// expect.
std::optional<Bytes> reference_decode(const Bytes& stream, std::size_t limit) {
  Bytes out(limit);
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data()) !=
      BROTLI_DECODER_RESULT_SUCCESS) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// Text that makes the encoder use its dictionary, context modelling and distance codes.
Bytes prose(std::size_t words, unsigned seed) {
  static const std::vector<std::string> VOCABULARY{"the",
                                                   "time",
                                                   "people",
                                                   "server",
                                                   "window",
                                                   "desktop",
                                                   "Kivo",
                                                   "chat",
                                                   "message",
                                                   "loading",
                                                   "connection",
                                                   "Retry",
                                                   "€uro",
                                                   "naïve",
                                                   "Привет",
                                                   "мир",
                                                   "日本語",
                                                   "テキスト",
                                                   "\xf0\x9f\x98\x80",
                                                   "<div>",
                                                   "</div>",
                                                   "class=\"",
                                                   "function",
                                                   "return",
                                                   "const",
                                                   "=>",
                                                   "{",
                                                   "}",
                                                   "\n",
                                                   "\t",
                                                   "12345",
                                                   "0.8s",
                                                   "rgba(255, 255, 255, 0.85)"};
  // The standard fixes the sequence of mt19937 for a given seed, but not the results of its
  // distributions. Taking the remainder instead keeps the text the same with any standard library.
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    text += VOCABULARY[random() % VOCABULARY.size()];
    text += (random() % 7 == 0) ? ". " : " ";
  }
  return bytes_of(text);
}

// The cast keeps the low eight bits of each drawn number. Such bytes hardly compress, which makes
// the encoder store them nearly as they are.
Bytes noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& byte : out)
    byte = static_cast<std::uint8_t>(random());
  return out;
}

Bytes frontend_file(const std::string& name) {
  std::ifstream in(std::string(KIVO_FRONTEND_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BrotliDecoderTest, DecodesTheEncodersStreamsAtEveryQualityAndWindow) {
  struct Input {
    std::string name;
    Bytes plain;
  };
  const std::vector<Input> inputs{
      {"empty", {}},
      {"one byte", bytes_of("x")},
      {"prose", prose(4000, 1)},
      {"long prose", prose(20000, 2)},
      {"noise", noise(70000, 3)},
      {"runs", Bytes(100000, 'a')},
      {"index.html", frontend_file("index.html")},
      {"titlebar.js", frontend_file("titlebar.js")},
      {"logo.png", frontend_file("logo.png")},
  };
  for (const auto& input : inputs) {
    // The settings include both ends of the usual range, quality 0 to 11 and window 10 to 24 bits.
    // A window of 10 bits reaches back about 1 KiB, much less than the length of the larger
    // inputs.
    for (const int quality : {0, 1, 2, 4, 5, 9, 10, 11}) {
      for (const int window : {10, 16, 22, 24}) {
        for (const auto mode : {BROTLI_MODE_GENERIC, BROTLI_MODE_TEXT, BROTLI_MODE_FONT}) {
          // The two slowest qualities run on large inputs with one window instead of four. The
          // 70000 bytes of noise thus take 2 x 1 x 3 = 6 rounds there, not 24.
          if (quality >= 10 && input.plain.size() > 50000 && window != 22) continue;  // time
          SCOPED_TRACE(input.name + " q" + std::to_string(quality) + " w" + std::to_string(window) +
                       " m" + std::to_string(mode));
          const Bytes stream = encode(input.plain, quality, window, mode);
          const auto decoded = decode(stream);
          ASSERT_TRUE(decoded.has_value());
          ASSERT_EQ(*decoded, input.plain);
        }
      }
    }
  }
}

TEST(BrotliDecoderTest, DecodesTheEmbeddedAssets) {
  for (const auto& asset : assemble_embedded_asset_record().assets) {
    SCOPED_TRACE(asset.path);
    const Bytes stream(asset.bytes.begin(), asset.bytes.end());
    // The buffer is 1 MiB. An asset that unpacks to more would give no reference result and stop
    // the test at the next line, before decode() is tried.
    const auto expected = reference_decode(stream, 1 << 20);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(decode(stream), expected);
  }
}

// Every transform, on words with ASCII, two-byte and three-byte UTF-8 letters, as the
// system's decoder produces them from a reference stream of one dictionary word.
TEST(BrotliDecoderTest, EveryDictionaryTransformMatchesTheReferenceDecoder) {
  struct Word {
    unsigned length;
    std::uint32_t index;
  };
  // Lengths and indexes into the dictionary. The format has 32 words of 24 letters, so {24, 31} is
  // the last word of the greatest length.
  std::vector<Word> words{{4, 0}, {9, 1}, {24, 31}, {5, 1}};
  // The first words that start with a two-byte and a three-byte UTF-8 sequence.
  for (const std::uint8_t lead : {0xc0, 0xe0}) {
    for (std::uint32_t index = 0; index < 1024; ++index) {
      const auto word = dictionary_word(6, index);
      ASSERT_TRUE(word.has_value());
      // The two ranges are 0xc0 to 0xdf and 0xe0 to 0xff. For the second the bound is 0x100, which
      // works because the sum is an int and does not wrap like a byte. The break below takes one
      // word for each range, which makes 4 + 2 = 6 words.
      if ((*word)[0] >= lead && (*word)[0] < lead + 0x20) {
        words.push_back({6, index});
        break;
      }
    }
  }
  ASSERT_EQ(words.size(), 6U) << "dictionary words with multi-byte letters not found";

  for (const auto& word : words) {
    for (unsigned transform = 0; transform < TRANSFORM_COUNT; ++transform) {
      SCOPED_TRACE("word " + std::to_string(word.length) + "/" + std::to_string(word.index) +
                   " transform " + std::to_string(transform));
      // The stream names word and transform in one number, with the word's index in the low bits.
      // Words of 24 letters have 5 index bits, so transform 2 on word 31 gives 2 x 32 + 31 = 95.
      const std::uint32_t id = (transform << WORD_COUNT_BITS[word.length]) | word.index;
      // The output length is what the transform makes of the word; find the one meta-block
      // length the reference decoder accepts.
      std::optional<Bytes> expected;
      Bytes stream;
      // The loop ends as soon as a length is accepted, and stream then still holds the stream with
      // that length, which decode() gets below.
      for (std::uint32_t length = 1; length < 64 && !expected; ++length) {
        stream = tools::dictionary_reference_stream(word.length, id, length);
        expected = reference_decode(stream, 256);
      }
      Bytes direct;
      // The function appends to its target, so direct has to start empty for the comparison to
      // hold.
      append_transformed_word(transform, *dictionary_word(word.length, word.index), direct);
      if (!expected) {
        // A transform that cuts the whole word off leaves nothing: no meta-block is that
        // short.
        EXPECT_TRUE(direct.empty());
        continue;
      }
      // A value is present in expected by now, so equality also demands that decode() succeeded.
      EXPECT_EQ(decode(stream), expected);
      EXPECT_EQ(direct, *expected);
    }
  }
}

TEST(BrotliDecoderTest, DamagedStreamsNeverDecodeWrongOrCrash) {
  const Bytes plain = prose(3000, 7);
  const Bytes stream = encode(plain, 11, 22, BROTLI_MODE_TEXT);
  // Every truncation fails.
  for (std::size_t size = 0; size < stream.size(); ++size) {
    EXPECT_FALSE(decode(std::span(stream).first(size)).has_value()) << size;
  }
  // Bytes after the stream fail.
  Bytes trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(decode(trailing).has_value());
  // A flipped bit either fails or gives what the reference decoder gives.
  std::mt19937 random(11);
  for (int i = 0; i < 600; ++i) {
    Bytes damaged = stream;
    // The right side of an assignment is evaluated first, so the bit is drawn before the byte.
    // That order is fixed by the language and keeps the 600 damaged streams the same from run to
    // run.
    damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1U << (random() % 8));
    const auto ours = decode(damaged);
    // Success is allowed, because a flipped bit can leave a well-formed stream with other content.
    // What is checked is that the content then equals the reference; a refusal by decode() is
    // accepted without asking the reference.
    if (ours) {
      EXPECT_EQ(ours, reference_decode(damaged, 1 << 20)) << i;
    }
  }
  // Random bytes.
  for (unsigned seed = 0; seed < 300; ++seed) {
    // The lengths run from 1 to 64 and start again: seed 63 gives 64 bytes, seed 64 gives 1.
    const Bytes junk = noise(1 + seed % 64, seed);
    const auto ours = decode(junk);
    if (ours) {
      EXPECT_EQ(ours, reference_decode(junk, 1 << 20)) << seed;
    }
  }
}

}  // namespace
}  // namespace kivo::manifest::brotli

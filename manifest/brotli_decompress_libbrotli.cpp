/*
 * Decompresses a whole brotli stream through the brotli library, feeding it in slices and
 * collecting the output in one growing buffer. One decoder carries its state across all slices.
 * The stream counts as whole only when the decoder reports its end exactly at the last input byte,
 * so an empty stream yields nothing.
 */
#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

#include "manifest/brotli_decompress.h"

namespace kivo::manifest {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The stream is fed and drained in slices of this size.
constexpr std::size_t SLICE_SIZE = 4096;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, SLICE_SIZE> chunk{};
  std::size_t offset = 0;
  for (;;) {
    const std::size_t take = std::min(SLICE_SIZE, stream.size() - offset);
    // The decoder moves this count and next_in itself, so both stay outside the drain loop and
    // carry over between its passes.
    std::size_t available_in = take;
    const std::uint8_t* next_in = stream.data() + offset;
    BrotliDecoderResult result;
    do {
      std::size_t available_out = chunk.size();
      std::uint8_t* next_out = chunk.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.insert(out.end(), chunk.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Only consumed bytes count: with 1808 taken and 8 left over, the offset moves by 1800.
    offset += take - available_in;

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean it is not the stream that was stored.
        if (offset != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == stream.size()) return std::nullopt;  // truncated
        break;
      default:
        return std::nullopt;
    }
  }
}

}  // namespace kivo::manifest

// Build-time asset embedder. Reads the built-in frontend files and writes one C++ source that
// defines the tables declared in manifest/embedded_asset_tables.h:
//   - every asset as one complete brotli stream, in the order given;
//   - content-policy hash sources ('sha256-<base64>') of whole script assets and of the one
//     inline script of an HTML page;
//   - the default window icon: a PNG scaled down to raw straight RGBA;
//   - raw files kept as they are (the tray picture).
//
//   asset_embedder --output <file.cpp>
//                  [--asset <path>=<file>]...
//                  [--global-script-hash <path>]...
//                  [--page-inline-script-hash <path>]...
//                  [--window-icon <file.png>=<size>]
//                  [--raw <name>=<file>]...
//
// Every failure (unreadable file, page without exactly one inline script, a stream that does
// not decompress back to its file) exits non-zero so that the build stops.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Asset {
  std::string path;
  std::string file;
  Bytes plain;
  Bytes compressed;
};

struct RawFile {
  std::string name;
  Bytes bytes;
};

struct Options {
  std::string output;
  std::vector<Asset> assets;
  std::vector<std::string> global_script_hashes;
  std::vector<std::string> page_inline_script_hashes;
  std::string icon_file;
  int icon_size = 0;
  std::vector<RawFile> raw_files;
};

Bytes read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure("cannot read " + file);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::pair<std::string, std::string> split_pair(std::string_view arg, std::string_view option) {
  const auto eq = arg.find('=');
  if (eq == std::string_view::npos || eq == 0 || eq + 1 == arg.size()) {
    throw Failure(std::string(option) + " expects <key>=<value>, got " + std::string(arg));
  }
  return {std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1))};
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) throw Failure("missing value after " + std::string(option));
    const std::string_view value = argv[++i];
    if (option == "--output") {
      options.output = value;
    } else if (option == "--asset") {
      auto [path, file] = split_pair(value, option);
      if (path.front() != '/') throw Failure("asset path must begin with '/': " + path);
      options.assets.push_back(Asset{path, file, {}, {}});
    } else if (option == "--global-script-hash") {
      options.global_script_hashes.emplace_back(value);
    } else if (option == "--page-inline-script-hash") {
      options.page_inline_script_hashes.emplace_back(value);
    } else if (option == "--window-icon") {
      auto [file, size] = split_pair(value, option);
      options.icon_file = file;
      options.icon_size = std::stoi(size);
      if (options.icon_size < 1 || options.icon_size > 512) throw Failure("bad icon size");
    } else if (option == "--raw") {
      auto [name, file] = split_pair(value, option);
      options.raw_files.push_back(RawFile{name, read_file(file)});
    } else {
      throw Failure("unknown option " + std::string(option));
    }
  }
  if (options.output.empty()) throw Failure("--output is required");
  return options;
}

Bytes brotli_compress(const Bytes& plain) {
  Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t size = out.size();
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            plain.size(), plain.data(), &size, out.data()) != BROTLI_TRUE) {
    throw Failure("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A stream that does not give back its file must never reach the program.
void check_round_trip(const Asset& asset) {
  Bytes back(asset.plain.size() + 1);
  std::size_t size = back.size();
  if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                              back.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.plain.size() ||
      !std::equal(asset.plain.begin(), asset.plain.end(), back.begin())) {
    throw Failure("compressed stream of " + asset.path + " does not decompress to its file");
  }
}

std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t b0 = data[i];
    const std::uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
    const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
    out += ALPHABET[(triple >> 18) & 63];
    out += ALPHABET[(triple >> 12) & 63];
    out += i + 1 < size ? ALPHABET[(triple >> 6) & 63] : '=';
    out += i + 2 < size ? ALPHABET[triple & 63] : '=';
  }
  return out;
}

// "'sha256-<base64 of the SHA-256 of text>'", ready for a policy directive.
std::string sha256_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw Failure("SHA-256 failed");
  }
  return "'sha256-" + base64(digest, length) + "'";
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The characters between the end of the page's one opening script tag and the start of its
// closing tag.
std::string inline_script_of(const Asset& page) {
  const std::string text(page.plain.begin(), page.plain.end());
  const std::string folded = lower(text);
  const auto open = folded.find("<script");
  if (open == std::string::npos) throw Failure(page.path + " has no inline script");
  if (folded.find("<script", open + 1) != std::string::npos) {
    throw Failure(page.path + " has more than one script element");
  }
  const auto open_end = folded.find('>', open);
  if (open_end == std::string::npos) throw Failure(page.path + ": unterminated script tag");
  if (folded.substr(open, open_end - open).find(" src") != std::string::npos) {
    throw Failure(page.path + ": the script element is not inline");
  }
  const auto close = folded.find("</script", open_end);
  if (close == std::string::npos) throw Failure(page.path + ": script element is not closed");
  return text.substr(open_end + 1, close - open_end - 1);
}

const Asset& find_asset(const Options& options, const std::string& path) {
  for (const auto& asset : options.assets) {
    if (asset.path == path) return asset;
  }
  throw Failure("no asset " + path);
}

Bytes scaled_icon(const std::string& file, int size) {
  int width = 0;
  int height = 0;
  int channels = 0;
  const Bytes png = read_file(file);
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                          &channels, 4);
  if (pixels == nullptr) throw Failure("cannot decode " + file);
  Bytes out(static_cast<std::size_t>(size) * size * 4);
  const int ok =
      stbir_resize_uint8_srgb(pixels, width, height, 0, out.data(), size, size, 0, 4, 3, 0);
  stbi_image_free(pixels);
  if (ok == 0) throw Failure("cannot scale " + file);
  return out;
}

std::string c_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, std::string_view name, const Bytes& bytes) {
  out << "alignas(16) constexpr std::uint8_t " << name << "["
      << std::max<std::size_t>(bytes.size(), 1) << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n    ";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << hex;
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n\n";
}

std::string generate(const Options& options) {
  std::ostringstream out;
  out << "// Generated by tools/asset_embedder from the files in frontend/. Do not edit.\n"
         "#include \"manifest/embedded_asset_tables.h\"\n\n"
         "#include <array>\n\n"
         "namespace kivo::manifest::tables {\n"
         "namespace {\n\n";
  for (std::size_t i = 0; i < options.assets.size(); ++i) {
    write_bytes(out, "ASSET_" + std::to_string(i), options.assets[i].compressed);
  }
  for (std::size_t i = 0; i < options.raw_files.size(); ++i) {
    write_bytes(out, "RAW_" + std::to_string(i), options.raw_files[i].bytes);
  }
  const Bytes icon =
      options.icon_file.empty() ? Bytes{} : scaled_icon(options.icon_file, options.icon_size);
  write_bytes(out, "WINDOW_ICON", icon);

  out << "constexpr std::array<EmbeddedAsset, " << options.assets.size() << "> ASSETS{{\n";
  for (std::size_t i = 0; i < options.assets.size(); ++i) {
    out << "    {" << c_string(options.assets[i].path) << ", {ASSET_" << i << ", "
        << options.assets[i].compressed.size() << "}},\n";
  }
  out << "}};\n\n";

  out << "constexpr std::array<ContentPolicyHash, " << options.global_script_hashes.size()
      << "> GLOBAL_HASHES{{\n";
  for (const auto& path : options.global_script_hashes) {
    const Asset& asset = find_asset(options, path);
    const std::string source =
        sha256_source({reinterpret_cast<const char*>(asset.plain.data()), asset.plain.size()});
    out << "    {HashKind::Script, " << c_string(source) << "},  // " << path << "\n";
  }
  out << "}};\n\n";

  for (std::size_t i = 0; i < options.page_inline_script_hashes.size(); ++i) {
    const Asset& page = find_asset(options, options.page_inline_script_hashes[i]);
    out << "constexpr std::array<ContentPolicyHash, 1> PAGE_HASHES_" << i << "{{\n"
        << "    {HashKind::Script, " << c_string(sha256_source(inline_script_of(page))) << "},\n"
        << "}};\n\n";
  }
  out << "constexpr std::array<PageHashes, " << options.page_inline_script_hashes.size()
      << "> PAGE_HASHES{{\n";
  for (std::size_t i = 0; i < options.page_inline_script_hashes.size(); ++i) {
    out << "    {" << c_string(options.page_inline_script_hashes[i]) << ", PAGE_HASHES_" << i
        << "},\n";
  }
  out << "}};\n\n"
         "}  // namespace\n\n"
         "std::span<const EmbeddedAsset> assets() { return ASSETS; }\n"
         "std::span<const ContentPolicyHash> global_hashes() { return GLOBAL_HASHES; }\n"
         "std::span<const PageHashes> page_hashes() { return PAGE_HASHES; }\n"
         "std::span<const std::uint8_t> default_window_icon_rgba() { return {WINDOW_ICON, "
      << icon.size() << "}; }\n";
  for (std::size_t i = 0; i < options.raw_files.size(); ++i) {
    out << "std::span<const std::uint8_t> " << options.raw_files[i].name << "() { return {RAW_" << i
        << ", " << options.raw_files[i].bytes.size() << "}; }\n";
  }
  out << "\n}  // namespace kivo::manifest::tables\n";
  return out.str();
}

// Rewrites the output only when it changed, so that an unchanged frontend rebuilds nothing.
void write_if_changed(const std::string& file, const std::string& text) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == text) return;
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw Failure("cannot write " + file);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse_options(argc, argv);
    for (auto& asset : options.assets) {
      asset.plain = read_file(asset.file);
      asset.compressed = brotli_compress(asset.plain);
      check_round_trip(asset);
    }
    write_if_changed(options.output, generate(options));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "asset_embedder: %s\n", error.what());
    return 1;
  }
}

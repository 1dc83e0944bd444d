#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kivo::platform {

// Writes `bytes` to a new temporary file beside `target`, flushes it to disk and moves it
// over `target`, so that a crash at any point leaves either the old or the new content,
// never a truncated file. The temporary file is removed on failure.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes);

}  // namespace kivo::platform

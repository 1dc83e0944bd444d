#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace base {

// Writes `bytes` to a new temporary file ".<name>.<uuid>.tmp" beside `target`, flushes it to
// disk and moves it over `target`, so that a crash at any point leaves either the old or the
// new content, never a truncated file. The temporary file is removed on failure. A `target`
// that is a symbolic link is written through to the file it names (atomically, beside that
// file), so the link stays a link.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes);

// The file a chain of symbolic links starting at `path` ends in (`path` itself when it is no
// link). A dangling link resolves to the missing name it points at.
std::filesystem::path resolve_symlinks(const std::filesystem::path& path);

// Whether `name` is one of the temporary names write_file_atomically makes for `file_name`.
bool is_atomic_temporary_name(std::string_view name, std::string_view file_name);

// Removes the temporaries that write_file_atomically left for `target` when a save was
// interrupted (beside `target` and, for a symbolic link, beside the file it names), if they were
// last written at least `min_age` ago (a younger one can be a save in flight in another
// instance). Returns how many were removed; never fails.
int remove_stale_temporaries(const std::filesystem::path& target, std::chrono::seconds min_age);

}  // namespace base

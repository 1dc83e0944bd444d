/*
 * Copies a configuration file the reader rejects to a time-stamped name beside it, so that its
 * content outlives the overwrite that follows. The reader's verdict decides whether anything
 * happens; then a free name is found and the copy is made. Only after the copy succeeds are
 * surplus copies deleted and the line written to standard error. No list of copies is kept: the
 * shared name prefix serves both to create them and to find them again.
 */
#include "src/config/rejected_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/stderr_line.h"
#include "base/timestamp.h"
#include "base/utf8_path.h"
#include "src/config/config_file_read.h"
#include "src/platform/path_text.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view KEPT_INFIX = ".rejected-";

// "20250131T090507.042Z": the stored timestamp without the characters file names on some
// systems refuse; names sort by time.
std::string file_name_time() {
  std::string stamp = base::now_utc_timestamp();
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

fs::path free_kept_name(const fs::path& file) {
  const std::string base_name =
      base::utf8_of(file.filename()) + std::string(KEPT_INFIX) + file_name_time();
  fs::path kept = file.parent_path() / base::path_from_utf8(base_name);
  std::error_code ec;
  // The first candidate has no number; if it is taken, "-2" is tried, then "-3". symlink_status
  // does not follow links, so a dangling link also counts as taken.
  for (int n = 2; fs::exists(fs::symlink_status(kept, ec)); ++n) {
    kept = file.parent_path() / base::path_from_utf8(fmt::format("{}-{}", base_name, n));
  }
  return kept;
}

void remove_older_copies(const fs::path& file) {
  const std::string prefix = base::utf8_of(file.filename()) + std::string(KEPT_INFIX);
  std::vector<fs::path> copies;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path(), ec)) {
    if (base::utf8_of(entry.path().filename()).starts_with(prefix)) copies.push_back(entry.path());
  }
  if (copies.size() <= static_cast<std::size_t>(KEPT_REJECTED_CONFIGS)) return;
  // The stamp follows a common prefix, so ascending names put the oldest first. With 7 copies the
  // surplus is 2, and indexes 0 and 1 are removed.
  std::sort(copies.begin(), copies.end());
  const auto surplus = copies.size() - static_cast<std::size_t>(KEPT_REJECTED_CONFIGS);
  for (std::size_t i = 0; i < surplus; ++i) {
    // A failed removal is passed over; the next run lists the directory again and counts that copy
    // anew.
    fs::remove(copies[i], ec);
  }
}

}  // namespace

std::expected<void, std::error_code> keep_rejected_config(const fs::path& file) {
  const ConfigFileRead read = read_config_file(file);
  const auto* rejected = std::get_if<ConfigFileRejected>(&read);
  if (rejected == nullptr) return {};
  const fs::path kept = free_kept_name(file);
  std::error_code ec;
  // With copy_options::none an existing target is an error, so a name taken since the check is not
  // overwritten.
  fs::copy_file(file, kept, fs::copy_options::none, ec);
  if (ec) return std::unexpected(ec);
  remove_older_copies(file);
  base::write_stderr_line(
      fmt::format("The configuration file {} could not be read ({}); it is kept as {} and "
                  "replaced by the current configuration.",
                  platform::path_text(file), rejected->reason, platform::path_text(kept)));
  return {};
}

}  // namespace kivo

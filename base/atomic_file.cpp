/*
 * Follows symbolic links to the file they end in, and finds and deletes the temporaries that
 * interrupted saves left behind. Cleanup lists the target's own directory first and then, if the
 * links lead to another path, the directory of that path. An entry is deleted only after it has
 * passed the name test, the regular-file test and the age test, in that order.
 */
#include "base/atomic_file.h"

#include <string>

#include "base/utf8_path.h"

namespace base {

namespace fs = std::filesystem;

namespace {

// Longer chains are a loop, or close enough to one; the name itself is written then.
constexpr int MAX_LINK_HOPS = 40;
constexpr std::string_view TEMP_SUFFIX = ".tmp";
constexpr std::size_t UUID_LENGTH = 36;

// Accepts lower-case digits only, in groups of 8-4-4-4-12, so this form has to stay in step with
// what new_uuid_v4 puts into the temporary names.
bool is_uuid_text(std::string_view text) {
  if (text.size() != UUID_LENGTH) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

fs::path resolve_symlinks(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    std::error_code error;
    // A missing name is no link either, so a dangling chain ends here with the name it points at.
    if (!fs::is_symlink(fs::symlink_status(current, error)) || error) return current;
    fs::path next = fs::read_symlink(current, error);
    if (error) return current;
    // A relative link counts from the directory of the link: /a/b holding ../c becomes /a/../c,
    // which is not shortened.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  // Out of hops: the name first given is returned, not the last one reached.
  return path;
}

bool is_atomic_temporary_name(std::string_view name, std::string_view file_name) {
  if (!name.starts_with('.') || !name.ends_with(TEMP_SUFFIX)) return false;
  name.remove_prefix(1);
  name.remove_suffix(TEMP_SUFFIX.size());
  if (!name.starts_with(file_name)) return false;
  name.remove_prefix(file_name.size());
  // Testing the whole rest keeps similar names apart: for "a.txt", a temporary of "a.txt.bak"
  // leaves ".bak." and the UUID here, which has the wrong length.
  return name.starts_with('.') && is_uuid_text(name.substr(1));
}

namespace {

int remove_stale_temporaries_in(const fs::path& dir, std::string_view file_name,
                                std::chrono::seconds min_age) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return 0;
  const auto now = fs::file_time_type::clock::now();
  int removed = 0;
  for (const fs::directory_entry& entry : entries) {
    if (!is_atomic_temporary_name(utf8_of(entry.path().filename()), file_name)) {
      continue;
    }
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error) || entry_error) continue;
    const auto written = entry.last_write_time(entry_error);
    // A write time in the future gives a negative age, so with a min_age of zero or more the file
    // is kept.
    if (entry_error || now - written < min_age) continue;
    if (fs::remove(entry.path(), entry_error)) ++removed;
  }
  return removed;
}

}  // namespace

int remove_stale_temporaries(const fs::path& target, std::chrono::seconds min_age) {
  int removed =
      remove_stale_temporaries_in(target.parent_path(), utf8_of(target.filename()), min_age);
  // Saves through a link are written beside the file it names.
  if (const fs::path written = resolve_symlinks(target); written != target) {
    removed +=
        remove_stale_temporaries_in(written.parent_path(), utf8_of(written.filename()), min_age);
  }
  return removed;
}

}  // namespace base

#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace kivo::platform {

// A file opened for appending, created when missing and shared with other readers, writers
// and deleters. Writes go straight to the system, unbuffered, each at the file's end.
class AppendFile {
 public:
  // None when the file cannot be opened (a folder in its place, no permission).
  static std::unique_ptr<AppendFile> open(const std::filesystem::path& path);

  virtual ~AppendFile() = default;
  // False when the write failed or was short.
  virtual bool write(std::string_view bytes) = 0;
};

}  // namespace kivo::platform

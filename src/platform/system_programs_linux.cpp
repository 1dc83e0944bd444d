#include "src/platform/system_programs.h"

namespace kivo::platform {

// The desktop's own handler stands in for every Windows program here.
namespace {
ProgramLaunch xdg_open(const std::string& target) {
  return {"xdg-open", {target}};
}
}  // namespace

ProgramLaunch open_text_file_launch(const std::string& path) {
  return xdg_open(path);
}
ProgramLaunch open_folder_launch(const std::string& path) {
  return xdg_open(path);
}
ProgramLaunch url_handler_launch(const std::string& target) {
  return xdg_open(target);
}

}  // namespace kivo::platform

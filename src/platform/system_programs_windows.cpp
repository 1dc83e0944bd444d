/*
 * Describes which Windows program opens a target and with which arguments; starting it is left to
 * the caller.
 */
#include "src/platform/system_programs.h"

namespace kivo::platform {

ProgramLaunch open_text_file_launch(const std::string& path) {
  return {"notepad", {path}};
}
ProgramLaunch open_folder_launch(const std::string& path) {
  return {"explorer", {path}};
}
ProgramLaunch url_handler_launch(const std::string& target) {
  return {"rundll32", {"url.dll,FileProtocolHandler", target}};
}

}  // namespace kivo::platform

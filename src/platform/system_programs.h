#pragma once

#include <string>
#include <vector>

namespace kivo::platform {

// A program to start and its arguments.
struct ProgramLaunch {
  std::string program;
  std::vector<std::string> arguments;
};

// Opens a text file for editing ("notepad" on Windows, the system handler elsewhere).
ProgramLaunch open_text_file_launch(const std::string& path);

// Shows a folder ("explorer" on Windows, the system handler elsewhere).
ProgramLaunch open_folder_launch(const std::string& path);

// Hands an address or file URL to the system's default handler for its kind.
ProgramLaunch url_handler_launch(const std::string& target);

}  // namespace kivo::platform

#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::testing {

// The interface identifiers the runtime's vendor publishes, read from the repository's table.
struct PublishedInterfaceIds {
  std::map<std::string, GUID, std::less<>> by_name;
  // Lines of the table that could not be read, with their numbers; empty for a sound table.
  std::vector<std::string> problems;
};

const PublishedInterfaceIds& published_interface_ids();

// The published identifier of an interface, or null when the table does not list it.
const GUID* published_iid(std::string_view name);

}  // namespace kivo::testing

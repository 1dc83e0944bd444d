// "plugin:path|…": the standard folders by number and the path rules of the platform, on texts.
#include <algorithm>
#include <array>
#include <system_error>

#include "base/utf8_path.h"
#include "framework/core/base_directory.h"
#include "framework/core/core_commands.h"
#include "framework/core/path_rules.h"

namespace hostkit {

// Reads a path command's text arguments, hands them to PathRules and settles the invoke's resolver
// with the outcome. A recognised command returns true even when a bad argument was rejected, so
// false means that the command is none of these and the resolver is still untouched. The folder
// and list commands are tried first, then the ones that take a single "path".
bool serve_path_command(AppCore& core, Invoke& invoke) {
  const std::string& command = invoke.command();
  InvokeResolver& resolver = invoke.resolver();
  const PathRules rules;
  if (command == "resolve_directory") {
    auto number = invoke.arg<std::uint16_t>("directory");
    if (!number) return resolver.reject(number.error()), true;
    auto path = invoke.arg<std::optional<std::string>>("path");
    if (!path) return resolver.reject(path.error()), true;
    auto folder = resolve_base_directory(*number, core.context.config.identifier);
    if (!folder) return resolver.reject(folder.error()), true;
    std::vector<std::string> parts{base::utf8_of(*folder)};
    // Without a "path" the folder is the only part, and it still passes through the join.
    if (*path) parts.push_back(**path);
    resolver.resolve(rules.join(parts));
    return true;
  }
  if (command == "resolve" || command == "join") {
    auto paths = invoke.arg<std::vector<std::string>>("paths");
    if (!paths) return resolver.reject(paths.error()), true;
    if (command == "join") return resolver.resolve(rules.join(*paths)), true;
    // Only "resolve" depends on the process's current folder; the error_code overload turns a
    // failed lookup into a rejection instead of an exception.
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) {
      return resolver.reject("cannot read the current folder: " + error.message()), true;
    }
    resolver.resolve(rules.resolve(base::utf8_of(cwd), *paths));
    return true;
  }
  static constexpr std::array<std::string_view, 5> ON_ONE_PATH = {"normalize", "dirname", "extname",
                                                                  "basename", "is_absolute"};
  // Checked before "path" is read, so an unknown command yields false, not a complaint about a
  // missing argument. The last branch below relies on this list: whatever has no branch of its own
  // is served as "basename".
  if (std::find(ON_ONE_PATH.begin(), ON_ONE_PATH.end(), command) == ON_ONE_PATH.end()) {
    return false;
  }
  auto path = invoke.arg<std::string>("path");
  if (!path) return resolver.reject(path.error()), true;
  if (command == "normalize") {
    resolver.resolve(rules.normalize(*path));
  } else if (command == "dirname") {
    resolver.respond_result(rules.dirname(*path));
  } else if (command == "extname") {
    resolver.respond_result(rules.extname(*path));
  } else if (command == "is_absolute") {
    resolver.resolve(rules.is_absolute(*path));
  } else {
    auto ext = invoke.arg<std::optional<std::string>>("ext");
    if (!ext) return resolver.reject(ext.error()), true;
    resolver.respond_result(rules.basename(*path, *ext));
  }
  return true;
}

}  // namespace hostkit

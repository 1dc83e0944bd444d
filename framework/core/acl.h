#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostkit::url {
class UrlPattern;
class GlobPattern;
}  // namespace hostkit::url

// The vocabulary of permissions and the table of grants resolved from it in advance. The
// gate (authority.h) decides every page call from ResolvedGrants alone; the manifests are
// kept beside the grants so that the program can describe what exists.
namespace hostkit {

// Platforms a permission may be limited to; absent means every platform.
enum class TargetPlatform { Windows, Linux, MacOS, Android, Ios };

// One named rule: "allow-<name>" or "deny-<name>" naming the commands it allows or denies.
struct PermissionEntry {
  std::optional<std::uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<TargetPlatform>> platforms;
};

// A set of permission references: "allow-listen" (same manifest) or
// "core:window:default" (manifest name, colon, identifier).
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionEntry, std::less<>> permissions;
  std::map<std::string, PermissionGroup, std::less<>> named_groups;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifest name ("__app-acl__", "core:window", "dialog", ...) to its manifest.
using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// The application's own manifest name.
inline constexpr std::string_view APP_ACL_MANIFEST = "__app-acl__";

// Which pages a grant entry speaks for: the built-in pages on the framework's local origin,
// or remote pages whose address matches a URL pattern.
struct LocalContext {};
struct RemoteContext {
  // Compiled patterns are immutable and shared between the entries that use the same text.
  std::shared_ptr<const url::UrlPattern> pattern;
  std::string pattern_text;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  ExecutionContext context;
  // Shell-style wildcard patterns ("*", "?", bracket classes) of window labels.
  std::vector<std::shared_ptr<const url::GlobPattern>> windows;
  // The same for web-view labels.
  std::vector<std::shared_ptr<const url::GlobPattern>> webviews;
  std::optional<std::uint64_t> scope_id;
};

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Command key: an application command by its bare name ("check_server_reachable"); a plugin
// or framework facility command as "plugin:<plugin>|<command>" ("plugin:event|listen").
using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ResolvedGrants {
  // When true, application commands are held against the table like plugin commands.
  bool app_commands_gated = true;
  CommandGrantMap allowed;
  CommandGrantMap denied;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
};

}  // namespace hostkit

/*
 * Turns the text of config.json into an AppConfig in two layers: the strict JSON parser builds a
 * tree of nodes, then the readers here check the kind of each known value and move it into its
 * field. Both records can be written as an object, matched by key, or as an array, matched by
 * position, and the two forms share the same key tables and field readers. The first error travels
 * up unchanged through every reader and refuses the whole text, so no half-read configuration gets
 * out.
 */
#include "src/config/config_reader.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/strict_json.h"

namespace kivo {

namespace {

using base::JsonMember;
using base::JsonNode;
using base::parse_strict_json;
using Kind = JsonNode::Kind;

template <typename T>
using Read = std::expected<T, std::string>;

// The order is a contract: it is the element order of the array form, the case numbers in
// read_app_config_field, and index 0 is the required server_url. Reordering this table alone would
// put values into the wrong fields.
constexpr std::array<std::string_view, 7> APP_CONFIG_KEYS = {
    "server_url",    "window_title",  "node_id", "show_menu_bar", "hide_window_decorations",
    "local_project", "local_projects"};

// Same order as the pointers in project_field and the elements of the array form. `id` has to stay
// at index 0, because the check for missing fields starts at 1.
constexpr std::array<std::string_view, 5> PROJECT_KEYS = {"id", "name", "path", "connected_at",
                                                          "last_opened_at"};

template <std::size_t N>
std::optional<std::size_t> key_index(const std::array<std::string_view, N>& keys,
                                     std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return i;
  }
  return std::nullopt;
}

// For example, a number given for node_id yields "`node_id` must be a string".
std::unexpected<std::string> type_error(std::string_view field, std::string_view expected) {
  return std::unexpected(fmt::format("`{}` must be {}", field, expected));
}

Read<std::string> read_text(const JsonNode& node, std::string_view field) {
  if (node.kind != Kind::string) return type_error(field, "a string");
  return node.text;
}

Read<bool> read_flag(const JsonNode& node, std::string_view field) {
  if (node.kind != Kind::boolean) return type_error(field, "a boolean");
  return node.boolean;
}

// The pointer leads into `project` itself and is valid only as long as that object; `index` must
// be below 5, as nothing here checks it.
std::string* project_field(LocalProjectConfig& project, std::size_t index) {
  std::array<std::string*, 5> fields = {&project.id, &project.name, &project.path,
                                        &project.connected_at, &project.last_opened_at};
  return fields[index];
}

Read<LocalProjectConfig> read_project_object(const JsonNode& node) {
  LocalProjectConfig project;
  std::array<bool, PROJECT_KEYS.size()> seen{};
  for (const JsonMember& member : node.members) {
    const auto index = key_index(PROJECT_KEYS, member.key);
    // Unknown keys are skipped whatever their value, so this loop neither type-checks them nor
    // counts them as duplicates.
    if (!index) continue;
    if (seen[*index]) return std::unexpected(fmt::format("duplicate field `{}`", member.key));
    seen[*index] = true;
    auto text = read_text(member.value, member.key);
    if (!text) return std::unexpected(std::move(text.error()));
    *project_field(project, *index) = std::move(*text);
  }
  // `id` may be missing and then reads as empty; the other four are required.
  for (std::size_t i = 1; i < PROJECT_KEYS.size(); ++i) {
    if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", PROJECT_KEYS[i]));
  }
  return project;
}

Read<LocalProjectConfig> read_project_array(const JsonNode& node) {
  // The array form has no keys, so nothing can be left out: with 4 elements it would be unclear
  // which is missing. Even an empty `id` needs its own "" element.
  if (node.items.size() != PROJECT_KEYS.size()) {
    return std::unexpected(
        fmt::format("a project array needs 5 elements, found {}", node.items.size()));
  }
  LocalProjectConfig project;
  for (std::size_t i = 0; i < PROJECT_KEYS.size(); ++i) {
    auto text = read_text(node.items[i], PROJECT_KEYS[i]);
    if (!text) return std::unexpected(std::move(text.error()));
    *project_field(project, i) = std::move(*text);
  }
  return project;
}

Read<LocalProjectConfig> read_project(const JsonNode& node) {
  if (node.kind == Kind::object) return read_project_object(node);
  if (node.kind == Kind::array) return read_project_array(node);
  return std::unexpected(std::string("a project must be an object or an array"));
}

Read<std::optional<LocalProjectConfig>> read_optional_project(const JsonNode& node) {
  // An explicit null means no active project, the same as leaving the key out. Entries of
  // local_projects do not pass through here, so a null among them is refused.
  if (node.kind == Kind::null) return std::optional<LocalProjectConfig>();
  auto project = read_project(node);
  if (!project) return std::unexpected(std::move(project.error()));
  return std::optional<LocalProjectConfig>(std::move(*project));
}

Read<std::vector<LocalProjectConfig>> read_project_list(const JsonNode& node) {
  if (node.kind != Kind::array) return type_error("local_projects", "an array");
  std::vector<LocalProjectConfig> projects;
  projects.reserve(node.items.size());
  for (const JsonNode& item : node.items) {
    auto project = read_project(item);
    // One bad entry refuses the whole list, and with it the whole configuration; entries are not
    // dropped singly.
    if (!project) return std::unexpected(std::move(project.error()));
    projects.push_back(std::move(*project));
  }
  return projects;
}

// Stores a value that was read, or passes its error on and leaves `field` as it was.
template <typename T>
std::expected<void, std::string> assign(T& field, Read<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}

// Reads field `index` (in key order) of AppConfig from `node` into `config`.
std::expected<void, std::string> read_app_config_field(AppConfig& config, std::size_t index,
                                                       const JsonNode& node) {
  const std::string_view key = APP_CONFIG_KEYS[index];
  switch (index) {
    case 0:
      return assign(config.server_url, read_text(node, key));
    case 1:
      return assign(config.window_title, read_text(node, key));
    case 2:
      return assign(config.node_id, read_text(node, key));
    case 3:
      return assign(config.show_menu_bar, read_flag(node, key));
    case 4:
      return assign(config.hide_window_decorations, read_flag(node, key));
    case 5:
      return assign(config.local_project, read_optional_project(node));
    // Index 6, local_projects. Callers keep `index` below 7: one takes it from key_index, the
    // other limits the array's length first.
    default:
      return assign(config.local_projects, read_project_list(node));
  }
}

Read<AppConfig> read_app_config_object(const JsonNode& node) {
  // Starting from the defaults lets absent keys keep theirs: {"server_url": "x"} gives
  // window_title "Kivo", an empty node_id and a shown menu bar.
  AppConfig config = default_app_config();
  std::array<bool, APP_CONFIG_KEYS.size()> seen{};
  for (const JsonMember& member : node.members) {
    const auto index = key_index(APP_CONFIG_KEYS, member.key);
    if (!index) continue;
    if (seen[*index]) return std::unexpected(fmt::format("duplicate field `{}`", member.key));
    seen[*index] = true;
    if (auto read = read_app_config_field(config, *index, member.value); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  // Only server_url is required, although a default exists for it; it is checked by presence, so
  // an empty string passes.
  if (!seen[0]) return std::unexpected(std::string("missing field `server_url`"));
  return config;
}

// Fills the fields by position, so only trailing ones can be left out. ["x", "T"] sets server_url
// and window_title and leaves the other five at their defaults, while setting show_menu_bar takes
// at least four elements. Lengths 1 to 7 are accepted.
Read<AppConfig> read_app_config_array(const JsonNode& node) {
  if (node.items.empty()) return std::unexpected(std::string("missing field `server_url`"));
  if (node.items.size() > APP_CONFIG_KEYS.size()) {
    return std::unexpected(
        fmt::format("the configuration array has {} elements, at most 7", node.items.size()));
  }
  AppConfig config = default_app_config();
  for (std::size_t i = 0; i < node.items.size(); ++i) {
    if (auto read = read_app_config_field(config, i, node.items[i]); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  return config;
}

}  // namespace

std::expected<AppConfig, std::string> parse_app_config(std::string_view text) {
  // The entire text must parse before any field is looked at, so a syntax error near the end wins
  // over a wrong type near the start.
  auto root = parse_strict_json(text);
  if (!root) return std::unexpected(std::move(root.error()));
  if (root->kind == Kind::object) return read_app_config_object(*root);
  if (root->kind == Kind::array) return read_app_config_array(*root);
  return std::unexpected(std::string("the configuration must be an object or an array"));
}

}  // namespace kivo

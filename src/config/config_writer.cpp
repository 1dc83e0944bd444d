/*
 * Writes an AppConfig as JSON text with a fixed layout: two-space indents, members in a fixed
 * order, no newline after the last brace. The text grows in one buffer as the member writers call
 * each other, from records down to single characters. A string that is not valid UTF-8 does not
 * stop the writing; it is noted, and the finished text is then dropped in favour of the error.
 * Keys match those the reader accepts, so a name changed here must change there too.
 */
#include "src/config/config_writer.h"

#include <fmt/format.h>

#include <string_view>

#include "base/utf8_check.h"

namespace kivo {

namespace {

// Good for one write only: the buffer and the error start empty, are never reset, and are moved
// out with the result.
class ConfigTextWriter {
 public:
  std::expected<std::string, std::string> write(const AppConfig& config) {
    out_ += "{\n";
    text_member(2, "server_url", config.server_url, true);
    text_member(2, "window_title", config.window_title, true);
    text_member(2, "node_id", config.node_id, true);
    flag_member("show_menu_bar", config.show_menu_bar);
    flag_member("hide_window_decorations", config.hide_window_decorations);
    key(2, "local_project");
    if (config.local_project) {
      project(2, *config.local_project);
    } else {
      // No active project is written as null rather than left out, which the reader takes as an
      // empty optional.
      out_ += "null";
    }
    out_ += ",\n";
    key(2, "local_projects");
    project_list(config.local_projects);
    out_ += "\n}";
    if (!error_.empty()) return std::unexpected(std::move(error_));
    return std::move(out_);
  }

 private:
  void indent(int width) { out_.append(static_cast<std::size_t>(width), ' '); }

  void key(int width, std::string_view name) {
    indent(width);
    out_ += '"';
    out_ += name;
    out_ += "\": ";
  }

  void text_member(int width, std::string_view name, const std::string& value, bool comma) {
    key(width, name);
    string_value(name, value);
    out_ += comma ? ",\n" : "\n";
  }

  void flag_member(std::string_view name, bool value) {
    key(2, name);
    out_ += value ? "true" : "false";
    out_ += ",\n";
  }

  // A record opens right where it stands; its members sit two spaces deeper than `width`
  // and its closing brace on its own line at `width`.
  void project(int width, const LocalProjectConfig& p) {
    out_ += "{\n";
    text_member(width + 2, "id", p.id, true);
    text_member(width + 2, "name", p.name, true);
    text_member(width + 2, "path", p.path, true);
    text_member(width + 2, "connected_at", p.connected_at, true);
    // The last member takes no comma, since JSON allows none before a closing brace.
    text_member(width + 2, "last_opened_at", p.last_opened_at, false);
    indent(width);
    out_ += '}';
  }

  void project_list(const std::vector<LocalProjectConfig>& projects) {
    // An empty list stays on one line as "[]"; otherwise each record starts on its own line, four
    // spaces in.
    if (projects.empty()) {
      out_ += "[]";
      return;
    }
    out_ += "[\n";
    for (std::size_t i = 0; i < projects.size(); ++i) {
      indent(4);
      project(4, projects[i]);
      out_ += i + 1 < projects.size() ? ",\n" : "\n";
    }
    indent(2);
    out_ += ']';
  }

  void string_value(std::string_view field, std::string_view value) {
    // Only the first bad value is kept, named by its key alone: a bad `path` reads the same
    // whether it sits in the active project or in a list entry.
    if (error_.empty() && !base::is_valid_utf8(value)) {
      error_ = fmt::format("`{}` is not valid UTF-8", field);
    }
    out_ += '"';
    for (const char c : value)
      escape_char(c);
    out_ += '"';
  }

  void escape_char(char c) {
    static constexpr char HEX[] = "0123456789abcdef";
    switch (c) {
      case '"':
        out_ += "\\\"";
        return;
      case '\\':
        out_ += "\\\\";
        return;
      case '\b':
        out_ += "\\b";
        return;
      case '\t':
        out_ += "\\t";
        return;
      case '\n':
        out_ += "\\n";
        return;
      case '\f':
        out_ += "\\f";
        return;
      case '\r':
        out_ += "\\r";
        return;
      default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      out_ += "\\u00";
      out_ += HEX[byte >> 4];
      out_ += HEX[byte & 0x0F];
      return;
    }
    out_ += c;
  }

  std::string out_;
  std::string error_;
};

}  // namespace

std::expected<std::string, std::string> config_to_text(const AppConfig& config) {
  return ConfigTextWriter().write(config);
}

}  // namespace kivo

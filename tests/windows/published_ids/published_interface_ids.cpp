/*
 * Turns the text table INTERFACE_IDS_TEXT into a map from interface name to GUID. A line holds a
 * name, a gap and an id without braces; blank lines and lines starting with # are skipped. Lines
 * that cannot be used are collected as problems under their line number, counted from 1, and
 * reading goes on.
 */
#include "tests/windows/published_ids/published_interface_ids.h"

#include <objbase.h>

#include "tests/windows/published_ids/interface_ids_text.h"

namespace kivo::testing {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

void read_line(std::string_view line, int number, PublishedInterfaceIds& out) {
  line = trimmed(line);
  if (line.empty() || line.front() == '#') return;
  const auto gap = line.find_first_of(" \t");
  const std::string_view name = line.substr(0, gap);
  const std::string_view id = gap == std::string_view::npos ? "" : trimmed(line.substr(gap));
  std::wstring braced = L"{";
  for (char c : id)
    braced.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  braced.push_back(L'}');
  GUID iid{};
  // The length check turns down a missing id as well as one followed by further text.
  if (id.size() != 36 || FAILED(IIDFromString(braced.c_str(), &iid))) {
    out.problems.push_back("line " + std::to_string(number) + ": " + std::string(line));
    return;
  }
  // emplace keeps the first id of a repeated name; the repeat is only reported.
  if (!out.by_name.emplace(std::string(name), iid).second) {
    out.problems.push_back("line " + std::to_string(number) + ": " + std::string(name) +
                           " listed twice");
  }
}

PublishedInterfaceIds read_table() {
  PublishedInterfaceIds out;
  std::string_view text = INTERFACE_IDS_TEXT;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    read_line(text.substr(0, end), ++number, out);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

const PublishedInterfaceIds& published_interface_ids() {
  // Built once, on first use, and kept until the program ends, so pointers from published_iid stay
  // valid.
  static const PublishedInterfaceIds table = read_table();
  return table;
}

const GUID* published_iid(std::string_view name) {
  const auto& table = published_interface_ids().by_name;
  auto found = table.find(name);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace kivo::testing

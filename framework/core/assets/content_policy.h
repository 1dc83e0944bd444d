#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

// A content policy split into its directives, each with its sources, in written order.
struct ContentPolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct ContentPolicy {
  std::vector<ContentPolicyDirective> directives;

  ContentPolicyDirective* find(std::string_view name);
  // The directive, created at the end when the policy lacks it.
  ContentPolicyDirective& get_or_add(std::string_view name);
};

// Splits at ";" and white space; empty directives are dropped.
ContentPolicy parse_content_policy(std::string_view text);
// "name source source; name source", the form browsers read.
std::string write_content_policy(const ContentPolicy& policy);

}  // namespace hostkit

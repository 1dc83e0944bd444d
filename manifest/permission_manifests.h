#pragma once

#include <span>
#include <string_view>

#include "framework/core/acl.h"

namespace kivo::manifest {

// How a manifest's default group is declared in the table below.
enum class DefaultGroupForm {
  None,        // no default group
  AllowNames,  // members are "allow-" + each listed name
  References,  // members are listed as full references ("core:path:default")
};

// One permission manifest as the program declares it: its kebab-case names (each giving an
// "allow-" and a "deny-" permission) and its default group in declared order.
struct ManifestDeclaration {
  std::string_view name;
  std::span<const std::string_view> names;
  DefaultGroupForm default_form;
  std::span<const std::string_view> default_members;
};

// The 16 manifests, in ascending order of their names.
std::span<const ManifestDeclaration> manifest_declarations();

// The declaration of one manifest, or null.
const ManifestDeclaration* find_manifest_declaration(std::string_view name);

// The command a permission name of a manifest governs: the name with "-" turned into "_",
// except the dialog's "ask" and "confirm", which govern its "message" box.
std::string command_of_permission_name(std::string_view manifest, std::string_view name);

// Every manifest with its permissions and default group, keyed by manifest name.
hostkit::ManifestMap build_permission_manifests();

}  // namespace kivo::manifest

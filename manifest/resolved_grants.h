#pragma once

#include <string>
#include <vector>

#include "framework/core/acl.h"

namespace kivo::manifest {

// Which pages a granted command key is admitted from.
struct GrantedKey {
  std::string key;
  bool local = false;   // the built-in pages on the framework's local origin
  bool remote = false;  // https pages of the public chat server
};

// Every granted command key in ascending byte order, with its contexts. Application commands
// are listed by name; plugin and facility commands follow from the default groups of their
// permission manifests.
std::vector<GrantedKey> granted_keys();

// The grants every page call is held against: each key's local entry, then its remote entry,
// each for window "main" only; nothing denied and no scopes. A built-in pattern that does not
// compile is a fatal error carrying the pattern's error.
hostkit::ResolvedGrants build_resolved_grants();

}  // namespace kivo::manifest

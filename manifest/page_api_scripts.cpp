/*
 * Passes on the framework's list of page scripts, adding and reordering nothing.
 */
#include "manifest/page_api_scripts.h"

#include "framework/js/page_api_scripts.h"

namespace kivo::manifest {

std::vector<std::string_view> page_api_scripts() {
  return hostkit::js::page_api_scripts();
}

}  // namespace kivo::manifest

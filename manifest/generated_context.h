#pragma once

#include "framework/core/generated_context.h"
#include "manifest/embedded_asset_record.h"

namespace kivo::manifest {

// Fills `out` with the application's complete built-in description: identity, window "main",
// content policy, page API switch, plugin settings, package information, default window icon,
// the asset provider made from `record`, and the permission authority. A built-in value that
// does not parse is a fatal error (base::FatalError) carrying the parse error.
void build_generated_context(EmbeddedAssetRecord record, hostkit::GeneratedContext& out);

// The manifest thread's entry: builds the description into `place` and returns it. It adds,
// checks and keeps nothing of its own.
hostkit::GeneratedContext& generated_context_entry(hostkit::GeneratedContext& place,
                                                   EmbeddedAssetRecord record);

}  // namespace kivo::manifest

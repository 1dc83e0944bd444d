#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace hostkit {

// The content type served for an asset: from its bytes where their format is recognised
// (images, wasm), else from the path's extension; "application/octet-stream" otherwise.
std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace hostkit

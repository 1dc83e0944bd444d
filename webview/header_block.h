#pragma once

#include <string>

#include "webview/http_message.h"

namespace webview {

// The text form in which headers are handed to the web engine: "name: value\n" per value, in
// the collection's order. A value holding anything but tab and printable ASCII is left out.
std::string header_block(const HttpHeaders& headers);

}  // namespace webview

# Writes a C++ source that holds one page script as an array of bytes:
#   cmake -DINPUT=<file.js> -DOUTPUT=<file.cpp> -DSYMBOL=<name> [-DNAMESPACE=<ns>]
#         [-DPREAMBLE=<file.js>] -P embed_script.cmake
# The symbol is a std::string_view in NAMESPACE (hostkit::js::embedded by default).
if(NOT NAMESPACE)
  set(NAMESPACE hostkit::js::embedded)
endif()
# With -DPREAMBLE=<file.js>, a line holding only {{HOSTKIT_PART_PREAMBLE}} becomes that file.
if(PREAMBLE)
  file(READ "${INPUT}" text)
  file(READ "${PREAMBLE}" preamble)
  string(REPLACE "  {{HOSTKIT_PART_PREAMBLE}}\n" "${preamble}" text "${text}")
  string(HEX "${text}" content)
else()
  file(READ "${INPUT}" content HEX)
endif()
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <string_view>

namespace ${NAMESPACE} {
namespace {
constexpr char ${SYMBOL}_bytes[] = {
${bytes}
};
}  // namespace
extern const std::string_view ${SYMBOL}{${SYMBOL}_bytes, ${size}};
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

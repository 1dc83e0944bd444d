# Writes the start page with its build-time marker filled:
#   cmake -DINPUT=<index.html> -DGET_INVOKE=<get_invoke.js> -DOUTPUT=<file> -P fill_start_page.cmake
# A line holding only {{KIVO_GET_INVOKE}} becomes the shared lookup of the invoke function (the
# injected page scripts use the same file), indented to the page script's depth.
file(READ "${INPUT}" page)
file(READ "${GET_INVOKE}" lookup)
string(REPLACE "\n" "\n  " lookup "  ${lookup}")
string(REGEX REPLACE "  $" "" lookup "${lookup}")
string(REPLACE "    {{KIVO_GET_INVOKE}}\n" "${lookup}" page "${page}")
if(page MATCHES "{{KIVO_")
  message(FATAL_ERROR "${INPUT}: a build-time marker is left over")
endif()
file(WRITE "${OUTPUT}.tmp" "${page}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

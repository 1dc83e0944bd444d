# Linux executables export none of their own symbols (program-exports.map).
#
# A program that links a shared library defining the same weak symbol as one of the program's
# objects (JavaScriptCore carries its own copies of standard library templates) would otherwise
# export the program's copy, and the library's calls would bind to it: a sanitizer build's
# instrumented copy then runs on the library's objects and aborts. GLib's pkg-config flags also
# add -Wl,--export-dynamic; the version script overrides it, and nothing here needs it (no
# GtkBuilder signal lookup, no GModule symbol lookup in the program).
#
# Only with GCC: its sanitizer runtimes are shared libraries, while clang's are linked into the
# executable and must export their interceptors from it.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()
set(KIVO_PROGRAM_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/program-exports.map)
add_link_options(
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--version-script=${KIVO_PROGRAM_EXPORTS_MAP}>")

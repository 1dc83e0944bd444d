# Warnings are errors everywhere; the sanitizer preset adds its flags here too.
add_compile_options(-Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O3 reports std::string's inlined replace as an overlapping copy that cannot
  # happen (GCC bug 105329); it stays a warning so the release preset builds.
  add_compile_options(-Wno-error=restrict)
endif()
if(KIVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(WIN32)
  # Windows builds are self-contained: no MinGW runtime DLLs beside the binaries.
  add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  add_link_options(-static -static-libgcc -static-libstdc++)
  include(KivoMingwRuntime)
endif()

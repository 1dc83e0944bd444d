# Warnings are errors everywhere; the sanitizer preset adds its flags here too.
add_compile_options(-Wall -Wextra -Werror)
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

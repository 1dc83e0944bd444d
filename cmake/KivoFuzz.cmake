# libFuzzer build (the `fuzz` preset, clang-16): every library gets coverage instrumentation and
# AddressSanitizer + UndefinedBehaviorSanitizer, so that a fault anywhere under a fuzz target
# stops the run; only the targets in tests/fuzz link libFuzzer itself.
if(NOT KIVO_BUILD_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "KIVO_BUILD_FUZZ needs clang 16 or later (use the fuzz preset)")
endif()
# GCC 12's <expected> is gated on __cpp_concepts >= 202002L, which clang 16 reports lower
# although it compiles what that header uses.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
# The installed asio looks for clang's coroutines only in <experimental/coroutine>; clang 16
# has the standard <coroutine>, which asio already uses for its library part.
add_compile_definitions($<$<COMPILE_LANGUAGE:CXX>:ASIO_HAS_CO_AWAIT=1>)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# MinGW's GCC 12 defines std::type_info::operator== inline under C++23, so objects built here
# may carry their own copy, while its static libstdc++ (built for an older standard) defines the
# same function out of line as a strong symbol: linking both is a multiple-definition error.
# The build links a copy of libstdc++.a in which only that one symbol is weak, so every other
# duplicate definition still fails the link.
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
  OUTPUT_VARIABLE kivo_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT IS_ABSOLUTE "${kivo_libstdcxx}" OR NOT EXISTS "${kivo_libstdcxx}")
  message(FATAL_ERROR "MinGW libstdc++.a not found (compiler said: ${kivo_libstdcxx})")
endif()
find_program(KIVO_MINGW_OBJCOPY ${KIVO_MINGW_TRIPLE}-objcopy REQUIRED)

set(kivo_runtime_dir ${PROJECT_BINARY_DIR}/mingw-runtime)
set(kivo_weak_libstdcxx ${kivo_runtime_dir}/libstdc++.a)
if(NOT EXISTS ${kivo_weak_libstdcxx} OR ${kivo_libstdcxx} IS_NEWER_THAN ${kivo_weak_libstdcxx})
  file(MAKE_DIRECTORY ${kivo_runtime_dir})
  execute_process(
    COMMAND ${KIVO_MINGW_OBJCOPY} --weaken-symbol=_ZNKSt9type_infoeqERKS_ ${kivo_libstdcxx}
            ${kivo_weak_libstdcxx}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
add_link_options(-L${kivo_runtime_dir})

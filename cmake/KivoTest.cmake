# kivo_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LINUX_ONLY] [OWN_MAIN] [LABELS ...]
#               [RESOURCE_LOCK name])
# One executable per test suite; every GoogleTest case becomes its own ctest entry. Cases that
# share something outside the build (a per-user folder) name it as RESOURCE_LOCK and run one at
# a time.
# Discovery happens when ctest runs (PRE_TEST) so that the Windows build, whose tests run
# through Wine, never runs a test binary at build time.
include(GoogleTest)

# Sanitizer settings for every test and, through the inherited environment, the program the
# end-to-end tests start (the engine's own processes are not instrumented and ignore them).
# Leak suppressions name third-party libraries only.
if(KIVO_SANITIZE)
  set(KIVO_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

function(kivo_add_test name)
  cmake_parse_arguments(T "LINUX_ONLY;OWN_MAIN" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_LINUX_ONLY AND WIN32)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} kivo::gtest_nomain)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} kivo::gtest)
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${lock} TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(KIVO_SANITIZE)
    # The discovered tests are known only when ctest runs; their list variable is set by the
    # discovery script included just before this one.
    set(environment_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_sanitizer_environment.cmake)
    file(WRITE ${environment_script}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${KIVO_SANITIZER_ENVIRONMENT}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
  endif()
endfunction()

# kivo_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LINUX_ONLY] [OWN_MAIN] [LABELS ...]
#               [RESOURCE_LOCK name])
# One executable per test suite; every GoogleTest case becomes its own ctest entry. Cases that
# share something outside the build (a per-user folder) name it as RESOURCE_LOCK and run one at
# a time.
# Discovery happens when ctest runs (PRE_TEST) so that the Windows build, whose tests run
# through Wine, never runs a test binary at build time.
include(GoogleTest)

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
endfunction()

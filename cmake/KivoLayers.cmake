# The layers of docs/architecture.md, enforced by the compiler: no target sees the source root.
# Each library gets an include root of its own in which only its headers stand, under their
# path from the repository root ("framework/core/app.h"); whoever links the library sees that
# root, nobody else does. A file that includes a header of a layer its target does not link
# (a higher one, or a sibling it does not stand on) fails to build.
#
# kivo_layer_headers(<target> [FOLDERS <folder>...] [HEADERS <file>...] [PRIVATE_HEADERS <file>...])
#   FOLDERS          folders (from the repository root) whose *.h the target offers; the
#                    default is the folder of the calling CMakeLists.txt
#   HEADERS          single headers (relative to the calling folder) the target offers, for a
#                    folder that several targets share
#   PRIVATE_HEADERS  headers only the target's own sources may include
function(kivo_layer_headers target)
  cmake_parse_arguments(L "" "" "FOLDERS;HEADERS;PRIVATE_HEADERS" ${ARGN})
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT L_FOLDERS AND NOT L_HEADERS)
    set(L_FOLDERS ${here})
  endif()
  set(offered)
  foreach(folder IN LISTS L_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND offered ${found})
  endforeach()
  foreach(header IN LISTS L_HEADERS)
    list(APPEND offered ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
  set(hidden)
  foreach(header IN LISTS L_PRIVATE_HEADERS)
    list(APPEND hidden ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()

  set(public_root ${PROJECT_BINARY_DIR}/layers/${target})
  set(private_root ${PROJECT_BINARY_DIR}/layers/${target}.private)
  _kivo_stage_headers(${public_root} "${offered}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${public_root})
  else()
    target_include_directories(${target} PUBLIC ${public_root})
  endif()
  if(hidden)
    _kivo_stage_headers(${private_root} "${hidden}")
    target_include_directories(${target} PRIVATE ${private_root})
  endif()
endfunction()

# Links each header into `root` under its path from the repository root; what was staged
# before is dropped, so a header that moved or went away is gone from the root as well.
function(_kivo_stage_headers root headers)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header IN LISTS headers)
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "kivo_layer_headers: no such header: ${header}")
    endif()
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(folder ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC)
  endforeach()
endfunction()

# The shell on top of the framework: state, commands, menus and tray, the setup hook, start-up
# and the program. It stands on the hostkit core, its plugins and the manifest; until those
# exist it is left out of the build.

set(KIVO_PACK_COMPOSE_DIR "${PROJECT_SOURCE_DIR}/../../deployment/docker_compose"
    CACHE PATH "Folder in which pack installation looks up its docker compose files")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pack_compose_dir.h.in
               ${PROJECT_BINARY_DIR}/generated/src/pack_compose_dir.h @ONLY)

if(NOT TARGET hostkit_core OR NOT TARGET hostkit_plugins OR NOT TARGET kivo_manifest
   OR NOT TARGET llama_inference OR NOT TARGET hostkit_headless)
  message(STATUS "src: the shell waits for the hostkit core, runtime and plugins, the manifest and llama_inference")
  return()
endif()

add_library(kivo_shell_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/command_dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/command_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/config_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/inference_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/install_pack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/local_project_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/navigation_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/project_folder_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/project_folder_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectivity_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug_switch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frontend_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu/app_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu/menu_bar_visibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu/tray_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_load_hook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_ops.cpp)
target_link_libraries(kivo_shell_app
  PUBLIC kivo_shell kivo::platform kivo_page_scripts hostkit_core hostkit_plugins kivo_manifest llama_inference
         hostkit_headless kivo::json kivo::fmt)
add_library(kivo::shell_app ALIAS kivo_shell_app)
# The windowing runtime: GTK on Linux, Win32 on Windows; the in-memory one where no desktop
# runtime is built.
if(TARGET hostkit_gtk)
  target_sources(kivo_shell_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform/app_runtime_gtk.cpp)
  target_link_libraries(kivo_shell_app PUBLIC hostkit_gtk)
elseif(TARGET hostkit_win32)
  target_sources(kivo_shell_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform/app_runtime_win32.cpp)
  target_link_libraries(kivo_shell_app PUBLIC hostkit_win32)
else()
  target_sources(kivo_shell_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform/app_runtime_headless.cpp)
endif()

# The program, on the windowing runtime chosen above.
add_executable(kivo-desktop ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kivo-desktop PRIVATE kivo_shell_app)
if(WIN32)
  set_target_properties(kivo-desktop PROPERTIES WIN32_EXECUTABLE ON)
endif()

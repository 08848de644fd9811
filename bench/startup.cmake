# Start-up of the host against its floor: a bare WebKitGTK window that serves and loads the
# same embedded page. bench/startup.mjs runs both and compares first paint and resident memory.
if(TARGET manifest_embedded AND NOT CORVANE_FUZZ)
  pkg_check_modules(STARTUP_FLOOR_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(startup-floor ${CMAKE_CURRENT_LIST_DIR}/startup_floor.cpp)
  target_link_libraries(startup-floor PRIVATE manifest_embedded PkgConfig::STARTUP_FLOOR_GTK)
  corvane_warnings(startup-floor)
  set_target_properties(startup-floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# A 64 MiB update download with its progress events delivered to a real window, against the same
# download without events; limit 1.25x. Run it on a display:
#   scripts/with-display build/main/bench/update_install_bench [rounds]
if(TARGET host_updates AND TARGET shell)
  add_executable(update_install_bench ${CMAKE_CURRENT_LIST_DIR}/update_install_bench.cpp)
  target_link_libraries(update_install_bench PRIVATE host_updates shell GTest::gtest)
  target_include_directories(update_install_bench PRIVATE ${CMAKE_SOURCE_DIR}/apps/corvane-ui/host/updates/tests)
  target_compile_definitions(update_install_bench PRIVATE CORVANE_STANDINS_DIR="${CMAKE_SOURCE_DIR}/tools/standins")
  corvane_warnings(update_install_bench)
endif()

# Checking a release's signature against plain BLAKE2b-512 of the same bytes, and unpacking it
# with every check against unchecked libarchive extraction, in one run.
if(TARGET host_updates)
  corvane_benchmark(update_verify_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_verify_bench.cpp
    DEPS host_updates)
endif()

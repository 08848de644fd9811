# Serving the largest embedded script (brotli decode per request) against a plain copy of
# the same decompressed bytes, in one run.
if(TARGET manifest_embedded)
  corvane_benchmark(manifest_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/manifest_bench.cpp
    DEPS manifest_embedded)
endif()

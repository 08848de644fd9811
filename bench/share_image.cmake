# Writing a share card against its floor: the atomic write of the already decoded bytes.
corvane_benchmark(share_image_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/share_image_bench.cpp DEPS host_share platform)

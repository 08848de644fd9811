corvane_benchmark(preferences_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/preferences_bench.cpp DEPS platform)

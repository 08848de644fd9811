corvane_benchmark(redaction_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/redaction_bench.cpp DEPS platform)

# Atomic replacement of a per-user file against the floor: one plain write and flush of the
# same bytes.
corvane_benchmark(atomic_write_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/atomic_write_bench.cpp DEPS platform)

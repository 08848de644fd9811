# Frame reading and message decoding against a plain memory copy of the same bytes.
corvane_benchmark(protocol_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_bench.cpp
                  DEPS protocol ipc_client)

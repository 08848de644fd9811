# The service client's round trip over the Unix socket against a raw echo of the same bytes, and
# notifications per second through the reader task.
corvane_benchmark(ipc_client_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ipc_client_bench.cpp DEPS ipc_client)

# The benchmark starts the tests' RTSP fixture server.
target_compile_definitions(${bench} PRIVATE VTL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

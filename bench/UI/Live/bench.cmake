# The benchmark starts the tests' RTSP fixture server and its GStreamer reference script.
target_compile_definitions(${bench} PRIVATE VTL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

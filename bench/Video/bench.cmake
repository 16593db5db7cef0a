# The benchmarks reuse the tests' clip maker and RTP packetizer.
target_sources(${bench} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Video/TestClips.cpp)
target_include_directories(${bench} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Video)

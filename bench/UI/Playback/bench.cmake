# The screen benchmark shares the live benchmarks' helpers, which name the project folder.
target_compile_definitions(${bench} PRIVATE VTL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

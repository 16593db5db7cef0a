# The end-to-end test starts the real program.
add_dependencies(${suite} vistrel)
target_compile_definitions(${suite} PRIVATE VTL_PROGRAM="$<TARGET_FILE:vistrel>")

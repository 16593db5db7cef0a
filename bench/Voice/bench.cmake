# The benchmark starts the voice backend fake with the tests' fixture helpers.
target_link_libraries(${bench} PRIVATE vtl_testsupport)

# Keys go through QTest so that they reach the focused control and its window as real ones do.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${suite} PRIVATE Qt6::Test)

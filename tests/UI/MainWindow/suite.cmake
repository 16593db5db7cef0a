# Clicks go through QTest so that a press and its release are separate events of the real view.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${suite} PRIVATE Qt6::Test)

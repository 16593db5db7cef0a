# The discovery benchmark builds its fake LAN with the tests' helpers and fixtures.
target_link_libraries(${bench} PRIVATE vtl_testsupport)
target_include_directories(${bench} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Devices)

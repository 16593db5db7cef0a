# The dialog tests use the recording fixtures of the Playback suite.
target_sources(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Playback/RecordingFixtures.cpp)
target_include_directories(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Playback)
# Key presses go through QTest so that button shortcuts are tried as for real keys.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${suite} PRIVATE Qt6::Test)
# The self-test's fixture day is named by the Beijing day: run it again under a zone
# sixteen hours behind, where the local date is often the day before.
add_test(NAME EventDialogSelfTestUnderLosAngeles COMMAND ${suite} --gtest_filter=EventDialogSelfTest.*)
set_tests_properties(EventDialogSelfTestUnderLosAngeles PROPERTIES ENVIRONMENT TZ=America/Los_Angeles
                     LABELS ui_eventdetail)

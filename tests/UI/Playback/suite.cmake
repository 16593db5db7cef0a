# The screen tests use the recording fixtures of the Playback suite.
target_sources(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Playback/RecordingFixtures.cpp)
target_include_directories(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Playback)
# Revealing a file where no session bus answers at all.
add_test(NAME RevealWithoutASessionBus
         COMMAND ${suite} --gtest_filter=PlaybackNeverWaitsTest.RevealWithoutAFileManagerOpensTheFolderElseSaysSo)
set_tests_properties(RevealWithoutASessionBus PROPERTIES
                     ENVIRONMENT DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vistrel-no-bus LABELS ui_playback)

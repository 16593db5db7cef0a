# The screen tests use the recording fixtures of the Playback suite.
target_sources(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Playback/RecordingFixtures.cpp)
target_include_directories(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Playback)

# The transcript day follows Shanghai whatever the system's zone: run that test again
# under a zone sixteen hours behind.
add_test(NAME TranscriptDayUnderLosAngeles COMMAND ${suite} --gtest_filter=TranscriptStoreTest.DayKeyIsTheShanghaiDay)
set_tests_properties(TranscriptDayUnderLosAngeles PROPERTIES ENVIRONMENT TZ=America/Los_Angeles LABELS playback)

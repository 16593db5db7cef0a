# Beijing days must not depend on the computer's own zone: the whole suite runs again
# under each of these zones.
foreach(zone "UTC" "Asia/Shanghai" "America/Los_Angeles")
  string(MAKE_C_IDENTIFIER ${zone} tag)
  gtest_discover_tests(${suite} TEST_PREFIX "${tag}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS ${lower} ENVIRONMENT "TZ=${zone}")
endforeach()

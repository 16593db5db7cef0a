# Clicks go through QTest so that a press and its release are separate events of the real view.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${suite} PRIVATE Qt6::Test)
# The first window on the small screens of laptops, as the offscreen platform pretends them.
foreach(screen 1280x720 1366x768)
  add_test(NAME FirstWindowOn${screen} COMMAND ${suite} --gtest_filter=FirstWindow.*)
  set_tests_properties(FirstWindowOn${screen} PROPERTIES LABELS ui_mainwindow ENVIRONMENT
                       QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/fixtures/screens/${screen}.json)
endforeach()

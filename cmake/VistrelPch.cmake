# Precompiled headers, one set per kind of target: most of a file's compile time goes
# to reading Qt's (and GoogleTest's) headers again, and the test build must stay quick
# on a two-core machine. Each set is built once by a small object library and reused
# by every target of its kind (vtl_use_pch). GCC checks that a set fits the file being
# compiled (macros, optimisation) and reads the headers themselves when it does not.
option(VTL_PCH "Reuse precompiled common headers" ON)

if(VTL_PCH)
  # ccache can only cache files compiled with a precompiled header when told that the
  # header's macros and time stamps may be trusted.
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()

  set(vtl_pch_core_headers
      <algorithm> <chrono> <cmath> <cstdint> <functional> <memory> <optional> <vector>
      <QByteArray> <QDateTime> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
      <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QUuid>)
  set(vtl_pch_widgets_headers ${vtl_pch_core_headers}
      <QApplication> <QBoxLayout> <QColor> <QFrame> <QLabel> <QMouseEvent> <QPainter> <QPushButton>
      <QToolButton> <QWidget>)
  set(vtl_pch_tests_headers ${vtl_pch_widgets_headers} <QDir> <QTemporaryDir> <gtest/gtest.h>)

  function(vtl_pch_set name)
    add_library(vtl_pch_${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
    target_link_libraries(vtl_pch_${name} PRIVATE ${ARGN})
    target_precompile_headers(vtl_pch_${name} PRIVATE ${vtl_pch_${name}_headers})
  endfunction()
  vtl_pch_set(core Qt6::Core)
  vtl_pch_set(widgets Qt6::Widgets)
  if(VTL_BUILD_TESTS)
    vtl_pch_set(tests Qt6::Widgets GTest::gtest)
    target_compile_options(vtl_pch_tests PRIVATE ${VTL_TEST_CODE_OPTIONS})
  endif()
endif()

# vtl_use_pch(<target> <core|widgets|tests>): compile <target> with that set.
function(vtl_use_pch target kind)
  if(VTL_PCH AND TARGET vtl_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM vtl_pch_${kind})
  endif()
endfunction()

# Most of what a Qt or test source costs to compile is parsing the toolkit's and the test
# framework's headers, again for every file. Each target that uses them precompiles the most used
# of them once (docs/performance.md, "Build time", has the measurement). -DTAMBERLO_PCH=OFF builds
# without.
option(TAMBERLO_PCH "Precompile the toolkit's and the test framework's most used headers" ON)
set(TAMBERLO_PCH_QT
  <QApplication>
  <QWidget>
  <QPainter>
  <QString>
  <QDir>
  <QFile>
  <QIcon>
  <QImage>
  <QColor>)
set(TAMBERLO_PCH_QTEST ${TAMBERLO_PCH_QT} <QTest> <QTemporaryDir>)
set(TAMBERLO_PCH_GTEST <gtest/gtest.h> <string> <vector> <filesystem>)

#   tamberlo_precompile(TARGET KIND...)   KIND: QT, QTEST, GTEST
function(tamberlo_precompile target)
  if(NOT TAMBERLO_PCH)
    return()
  endif()
  set(headers)
  foreach(kind IN LISTS ARGN)
    list(APPEND headers ${TAMBERLO_PCH_${kind}})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

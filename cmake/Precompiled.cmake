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

# Targets of one share group use one precompiled header, made by the group's first target: a Qt
# header costs as much to precompile as ten sources to compile. A header precompiled under other
# macros is refused (clang) or silently not used (gcc), so every member links the group's
# libraries, whose usage requirements define the macros, and the members of a group sit in folders
# with the same compile options.
set(TAMBERLO_PCH_GROUP_program_qt Qt6::Widgets Qt6::DBus Qt6::Svg)
set(TAMBERLO_PCH_GROUP_test_qt Qt6::Widgets Qt6::DBus Qt6::Svg qt_test_lib GTest::gtest)
set(TAMBERLO_PCH_GROUP_test_core Qt6::Core GTest::gtest)

#   tamberlo_precompile(TARGET KIND... [SHARE GROUP])   KIND: QT, QTEST, GTEST
function(tamberlo_precompile target)
  cmake_parse_arguments(arg "" "SHARE" "" ${ARGN})
  if(NOT TAMBERLO_PCH)
    return()
  endif()
  if(arg_SHARE)
    if(NOT DEFINED TAMBERLO_PCH_GROUP_${arg_SHARE})
      message(FATAL_ERROR "no precompiled header group ${arg_SHARE}")
    endif()
    target_link_libraries(${target} PRIVATE ${TAMBERLO_PCH_GROUP_${arg_SHARE}})
    get_property(donor GLOBAL PROPERTY TAMBERLO_PCH_DONOR_${arg_SHARE})
    if(donor)
      target_precompile_headers(${target} REUSE_FROM ${donor})
      return()
    endif()
    set_property(GLOBAL PROPERTY TAMBERLO_PCH_DONOR_${arg_SHARE} ${target})
  endif()
  set(headers)
  foreach(kind IN LISTS arg_UNPARSED_ARGUMENTS)
    list(APPEND headers ${TAMBERLO_PCH_${kind}})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

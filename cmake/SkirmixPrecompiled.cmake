# Precompiled headers shared by every target that is compiled alike. Parsing
# Qt's module headers (and QtTest's, and GoogleTest's) is most of the front
# end's work on each source file; each set below is compiled once per build
# tree and reused by every target that asks for it.
#
#   skirmix_precompile(TARGET KIND)
#
#   qt_core       QtCore and QtNetwork: the libraries without widgets
#   qt_widgets    qt_core, QtGui and QtWidgets: the libraries with widgets
#   test_core     qt_core and QtTest: Qt tests without a GUI application
#   test_widgets  qt_widgets and QtTest: Qt tests with a QApplication
#   gtest         the C++ library and GoogleTest: programs without Qt
#   none          nothing (targets with compile options of their own)
#
# A precompiled header only serves sources compiled with the same options,
# so each set is built by a small object library of its own that links what
# its users link. QtTest picks QTEST_MAIN's application class and its
# helpers from QT_GUI_LIB and QT_WIDGETS_LIB, so a Qt test must use the test
# set that matches its Qt modules: skirmix_check_precompiled() checks that
# at the end of the configuration.
#
# SKIRMIX_PRECOMPILED_HEADERS=OFF builds every source on its own, as a check
# that each one includes what it uses.

option(SKIRMIX_PRECOMPILED_HEADERS "Share precompiled headers between targets" ON)

set(_SKIRMIX_PCH_STD <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <string> <thread> <vector>)
set(_SKIRMIX_PCH_qt_core ${_SKIRMIX_PCH_STD} <QtCore/QtCore> <QtNetwork/QtNetwork>)
set(_SKIRMIX_PCH_qt_widgets ${_SKIRMIX_PCH_qt_core} <QtGui/QtGui> <QtWidgets/QtWidgets>)
set(_SKIRMIX_PCH_test_core ${_SKIRMIX_PCH_qt_core} <QtTest/QtTest>)
set(_SKIRMIX_PCH_test_widgets ${_SKIRMIX_PCH_qt_widgets} <QtTest/QtTest>)
set(_SKIRMIX_PCH_gtest ${_SKIRMIX_PCH_STD} <gtest/gtest.h>)

set(_SKIRMIX_PCH_LIBS_qt_core Qt5::Core Qt5::Network)
set(_SKIRMIX_PCH_LIBS_qt_widgets Qt5::Core Qt5::Network Qt5::Gui Qt5::Widgets)
set(_SKIRMIX_PCH_LIBS_test_core Qt5::Core Qt5::Network Qt5::Test)
set(_SKIRMIX_PCH_LIBS_test_widgets Qt5::Core Qt5::Network Qt5::Gui Qt5::Widgets Qt5::Test)
set(_SKIRMIX_PCH_LIBS_gtest GTest::gtest)

# Makes the object library that compiles the set KIND (once per tree).
function(_skirmix_pch_provider KIND OUT)
  set(provider skirmix_pch_${KIND})
  if(NOT TARGET ${provider})
    set(anchor ${CMAKE_BINARY_DIR}/skirmix_pch/${KIND}.cpp)
    if(NOT EXISTS ${anchor})
      file(WRITE ${anchor} "// Compiles the shared precompiled header ${KIND}.\n")
    endif()
    add_library(${provider} OBJECT ${anchor})
    foreach(lib ${_SKIRMIX_PCH_LIBS_${KIND}})
      # Qt's targets are visible only in the directories that found them.
      if(NOT TARGET ${lib})
        message(FATAL_ERROR "precompiled set ${KIND}: ${lib} is not found in ${CMAKE_CURRENT_SOURCE_DIR}")
      endif()
    endforeach()
    target_link_libraries(${provider} PRIVATE ${_SKIRMIX_PCH_LIBS_${KIND}})
    target_precompile_headers(${provider} PRIVATE ${_SKIRMIX_PCH_${KIND}})
    if(KIND STREQUAL "gtest")
      # Programs without Qt are position-independent executables (the
      # compiler's default); Qt asks every user of its headers for -fPIC.
      set_target_properties(${provider} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    endif()
  endif()
  set(${OUT} ${provider} PARENT_SCOPE)
endfunction()

function(skirmix_precompile TARGET KIND)
  if(NOT DEFINED _SKIRMIX_PCH_${KIND} AND NOT KIND STREQUAL "none")
    message(FATAL_ERROR "skirmix_precompile(${TARGET}): unknown set ${KIND}")
  endif()
  set_property(GLOBAL APPEND PROPERTY SKIRMIX_PRECOMPILED_TARGETS ${TARGET})
  set_target_properties(${TARGET} PROPERTIES SKIRMIX_PCH_KIND ${KIND})
  if(KIND STREQUAL "none" OR NOT SKIRMIX_PRECOMPILED_HEADERS)
    return()
  endif()
  _skirmix_pch_provider(${KIND} provider)
  target_precompile_headers(${TARGET} REUSE_FROM ${provider})
endfunction()

# Every link library of TARGET, followed through the libraries it links.
function(_skirmix_link_closure TARGET OUT)
  set(seen)
  set(todo ${TARGET})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(p ${props})
      get_target_property(libs ${t} ${p})
      if(libs)
        foreach(l ${libs})
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          list(APPEND todo ${l})
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${OUT} ${seen} PARENT_SCOPE)
endfunction()

# A Qt test whose set does not match its modules would get another
# application class from QTEST_MAIN: stop the configuration instead.
function(skirmix_check_precompiled)
  get_property(targets GLOBAL PROPERTY SKIRMIX_PRECOMPILED_TARGETS)
  foreach(t ${targets})
    get_target_property(kind ${t} SKIRMIX_PCH_KIND)
    if(NOT kind MATCHES "^test_")
      continue()
    endif()
    _skirmix_link_closure(${t} closure)
    if("Qt5::Widgets" IN_LIST closure)
      set(want test_widgets)
    elseif("Qt5::Gui" IN_LIST closure)
      set(want none)
    else()
      set(want test_core)
    endif()
    if(NOT kind STREQUAL want)
      message(FATAL_ERROR "${t} uses the precompiled set ${kind}; its Qt modules need ${want}")
    endif()
  endforeach()
endfunction()

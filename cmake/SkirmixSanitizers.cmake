# SKIRMIX_SANITIZE=ON builds everything with AddressSanitizer (leak detection
# included) and UndefinedBehaviorSanitizer, for a second build tree whose
# tests run beside the normal ones (`make test` builds it in build-asan/).
#
# The tree is built for its tests only: the fuzz targets already carry both
# sanitizers in the normal tree and the benchmarks' figures would mean
# nothing here, so both are left out. Sources are compiled without
# optimisation: the sanitizers find the same faults, and with them clang
# takes many times longer to optimise the large test functions. NDEBUG and
# QT_NO_DEBUG stay as in the normal build, so the code under test is the
# code that ships.
#
# The tests get their ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS from
# cmake/SkirmixTesting.cmake; the leak suppressions are in
# cmake/lsan-suppressions.txt and, for the tests that start the sound back
# end, cmake/lsan-suppressions-sound.txt.

option(SKIRMIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)

if(SKIRMIX_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SKIRMIX_SANITIZE needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # A build type of its own, whatever the cache says.
  set(CMAKE_BUILD_TYPE Sanitize)
  set(CMAKE_C_FLAGS_SANITIZE "-O0 -gline-tables-only -DNDEBUG")
  set(CMAKE_CXX_FLAGS_SANITIZE "-O0 -gline-tables-only -DNDEBUG")
  foreach(kind EXE SHARED MODULE STATIC)
    set(CMAKE_${kind}_LINKER_FLAGS_SANITIZE "")
  endforeach()
  # Any finding ends the program, so a test cannot pass over it.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(SKIRMIX_FUZZ OFF CACHE BOOL "" FORCE)
  set(SKIRMIX_SANITIZER_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt)
  set(SKIRMIX_SANITIZER_SOUND_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions-sound.txt)
endif()

# Helpers that register tests, fuzz targets and benchmarks with CTest.
#
#   skirmix_add_qtest(NAME SOURCES a.cpp b.cpp LIBS skirmix_link [TIMEOUT s] [PCH set])
#   skirmix_add_gtest(NAME SOURCES a.cpp LIBS ... [TIMEOUT s] [PCH set])
#   skirmix_add_fuzzer(NAME SOURCES f.cpp LIBS ... [SECONDS s] [MAX_LEN bytes])
#   skirmix_add_benchmark(NAME SOURCES b.cpp LIBS ... [ARGS ...] [TIMEOUT s])
#
# Every test gets its own scratch home (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
# TMPDIR) under the build tree, runs offscreen, has SKIRMIX_TEST_SCRATCH
# pointing at that directory, has every network address overridden to
# loopback and finds no desktop session bus (so no keyring).
#
# PCH names the shared precompiled headers of cmake/SkirmixPrecompiled.cmake:
# a Qt test takes SKIRMIX_TEST_PCH of its directory (test_widgets where the
# tests make a QApplication), test_core without it; a gtest takes gtest.

find_package(GTest QUIET)
find_package(benchmark QUIET)

function(_skirmix_test_env NAME OUT)
  set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${NAME})
  file(MAKE_DIRECTORY ${scratch}/home ${scratch}/config ${scratch}/data ${scratch}/tmp)
  # Qt wants its runtime directory private to the user.
  file(CHMOD ${scratch}/tmp DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${OUT}
    "QT_QPA_PLATFORM=offscreen"
    "HOME=${scratch}/home"
    "XDG_CONFIG_HOME=${scratch}/config"
    "XDG_DATA_HOME=${scratch}/data"
    "XDG_RUNTIME_DIR=${scratch}/tmp"
    "TMPDIR=${scratch}/tmp"
    "SKIRMIX_TEST_SCRATCH=${scratch}"
    "SKIRMIX_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "SKIRMIX_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    # No session bus: no test reaches the keyring of the user who runs it.
    "DBUS_SESSION_BUS_ADDRESS=unix:path=${scratch}/tmp/no-session-bus"
    # Every address points at loopback unless a test sets its own. Tests run
    # side by side, so a test whose program sends anything points each
    # destination at a port it bound itself (or a discard socket it owns);
    # these defaults only catch a destination a test forgot, at the discard
    # port (9), which no test binds.
    "SKIRMIX_ROBOT_BROADCAST=127.0.0.1:9"
    "SKIRMIX_ROBOT_SOURCES=127.0.0.0/8"
    "SKIRMIX_CLIENT_MULTICAST=127.0.0.1:9"
    "SKIRMIX_DEVICE_NET=127.0.0"
    "SKIRMIX_WEB_SERVER=http://127.0.0.1:9"
    "LINKRELAY_SERVER=127.0.0.1:9"
    "LINKRELAY_BROADCAST=127.0.0.1:9"
    ${SKIRMIX_SANITIZER_TEST_ENV}
    PARENT_SCOPE)
endfunction()

# In a sanitizer tree (cmake/SkirmixSanitizers.cmake) every finding ends the
# test with a stack trace, and leaks are reported when a program ends.
#
# Qt and the libraries below it keep no frame pointers, so the quick stack
# walk that AddressSanitizer makes at every allocation ends at their first
# frame. That is enough for the project's own leaks, but a suppression of a
# library's leak needs the whole path: tests that start the sound back end
# add SKIRMIX_SOUND_TEST_ENV to their ENV, which walks each allocation's
# stack in full (and makes them several times slower) and has suppressions
# of its own.
#
# intercept_tls_get_addr=0: LeakSanitizer (of clang 14) records every
# thread-local block of a library loaded at run time, and takes a block that
# begins 16 bytes into a page for one of an old C library, reading its start
# and size from the 16 bytes before it. This C library allocates those blocks
# with malloc, so those bytes are AddressSanitizer's chunk header, and the
# leak check scans from a stack id (an address like 0x13778) and dies in its
# own thread ("Tracer caught signal 11"). Which block lands there depends on
# every allocation before it (a pragma more, another locale), so the check
# does not record those blocks at all (they are ordinary heap blocks that the
# C library keeps pointers to; no test reports them as leaks).
set(SKIRMIX_SANITIZER_TEST_ENV)
set(SKIRMIX_SOUND_TEST_ENV)
if(SKIRMIX_SANITIZE)
  set(asan_options "halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0")
  set(SKIRMIX_SANITIZER_TEST_ENV
    "ASAN_OPTIONS=${asan_options}"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:report_error_type=1"
    "LSAN_OPTIONS=detect_leaks=1:suppressions=${SKIRMIX_SANITIZER_SUPPRESSIONS}:print_suppressions=0")
  set(SKIRMIX_SOUND_TEST_ENV "ASAN_OPTIONS=${asan_options}:fast_unwind_on_malloc=0"
    "LSAN_OPTIONS=detect_leaks=1:suppressions=${SKIRMIX_SANITIZER_SOUND_SUPPRESSIONS}:print_suppressions=0")
endif()

function(skirmix_add_qtest NAME)
  cmake_parse_arguments(T "" "TIMEOUT;PCH" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_PCH)
    set(T_PCH ${SKIRMIX_TEST_PCH})
  endif()
  if(NOT T_PCH)
    set(T_PCH test_core)
  endif()
  add_executable(${NAME} ${T_SOURCES})
  set_target_properties(${NAME} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${NAME} PRIVATE ${T_LIBS} Qt5::Test)
  skirmix_precompile(${NAME} ${T_PCH})
  add_test(NAME ${NAME} COMMAND ${NAME})
  _skirmix_test_env(${NAME} env)
  set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${env};${T_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "server")
endfunction()

function(skirmix_add_gtest NAME)
  cmake_parse_arguments(T "" "TIMEOUT;PCH" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_PCH)
    set(T_PCH gtest)
  endif()
  add_executable(${NAME} ${T_SOURCES})
  target_link_libraries(${NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  skirmix_precompile(${NAME} ${T_PCH})
  add_test(NAME ${NAME} COMMAND ${NAME})
  _skirmix_test_env(${NAME} env)
  set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${env};${T_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "unit")
endfunction()

# A libFuzzer target, run by CTest for a short fixed time. Seeds, if any, lie in
# the directory named by CORPUS (read only; new inputs go to a scratch copy).
function(skirmix_add_fuzzer NAME)
  cmake_parse_arguments(T "" "SECONDS;CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT SKIRMIX_FUZZ)
    return()
  endif()
  if(NOT T_SECONDS)
    set(T_SECONDS 15)
  endif()
  add_executable(${NAME} ${T_SOURCES})
  target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${NAME} PRIVATE ${T_LIBS})
  set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${NAME})
  set(args -max_total_time=${T_SECONDS} -seed=1 -print_final_stats=1)
  # The longest input libFuzzer makes (by default 4096 bytes, or the longest
  # seed).
  if(T_MAX_LEN)
    list(APPEND args -max_len=${T_MAX_LEN})
  endif()
  if(T_CORPUS)
    set(args ${args} ${scratch}/corpus ${T_CORPUS})
  else()
    set(args ${args} ${scratch}/corpus)
  endif()
  file(MAKE_DIRECTORY ${scratch}/corpus)
  add_test(NAME ${NAME} COMMAND ${NAME} ${args})
  _skirmix_test_env(${NAME} env)
  set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_SECONDS}0 LABELS "fuzz")
endfunction()

# A benchmark program that prints its figures; CTest runs it once so the
# numbers show in every test run.
# Left out of a sanitizer tree, where its figures would mean nothing.
function(skirmix_add_benchmark NAME)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  if(SKIRMIX_SANITIZE)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${NAME} ${T_SOURCES})
  target_link_libraries(${NAME} PRIVATE ${T_LIBS})
  add_test(NAME ${NAME} COMMAND ${NAME} ${T_ARGS})
  _skirmix_test_env(${NAME} env)
  set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${env};${T_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "bench" RUN_SERIAL TRUE)
endfunction()

# Shared build settings: compiler cache, precompiled Qt headers and the test helper.

find_program(VARNESK_CCACHE ccache)
if(VARNESK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers change the preprocessor output timestamps; tell ccache they are fine.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${VARNESK_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${VARNESK_CCACHE})
endif()

# lld links the many test executables against the large static libraries in about half the
# processor time of the default linker; used wherever the compiler can call it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VARNESK_HAS_LLD)
if(VARNESK_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(VARNESK_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QMap>
  <QtCore/QHash> <QtCore/QVector> <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QDateTime> <QtCore/QMutex> <QtCore/QSharedPointer>
  <QtCore/QVariant> <QtCore/QDebug>)

# Unity builds: each library's sources are compiled in batches, one translation unit per
# batch, so that the Qt, FFmpeg and widget headers are read once per batch instead of once per
# file (on two cores this halves the libraries' compile time). A source whose file-local names
# clash with another's gets SKIP_UNITY_BUILD_INCLUSION; better, rename the clashing name.
# -DVARNESK_UNITY_BUILD=OFF compiles file by file (quicker single-file rebuilds while editing).
option(VARNESK_UNITY_BUILD "Compile the libraries and the test helpers in batches" ON)
set(VARNESK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

function(varnesk_unity_build target)
  if(VARNESK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNESK_UNITY_BATCH_SIZE})
    set_property(GLOBAL APPEND PROPERTY VARNESK_UNITY_TARGETS ${target})
  endif()
endfunction()

# The sources that stay out of the batches are listed in cmake/unity-excluded.txt (one path
# from the top folder per line, '#' starts a comment); applied once every target has its
# sources.
function(_varnesk_unity_exclusions)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-excluded.txt lines)
  get_property(targets GLOBAL PROPERTY VARNESK_UNITY_TARGETS)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" path "${line}")
    string(STRIP "${path}" path)
    if(path STREQUAL "")
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(WARNING "cmake/unity-excluded.txt: ${path} does not exist")
      continue()
    endif()
    foreach(target ${targets})
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${path} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endforeach()
endfunction()
if(VARNESK_UNITY_BUILD)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _varnesk_unity_exclusions)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/cmake/unity-excluded.txt)
endif()

# One precompiled header (the Qt core headers) made once and used by every library: each
# library making its own cost 10-15 s of compiler time per library and build folder. The
# libraries differ only in Qt module definitions (QT_GUI_LIB, QT_WIDGETS_LIB, ...), which no
# Qt core header reads, so the one header is valid for all of them (-Winvalid-pch says so
# where it is not).
function(_varnesk_library_pch name)
  if(NOT TARGET varnesk-pch)
    set(pch_source ${CMAKE_BINARY_DIR}/varnesk-pch.cpp)
    file(GENERATE OUTPUT ${pch_source} CONTENT "// The libraries' shared precompiled header.\n")
    add_library(varnesk-pch STATIC ${pch_source})
    target_link_libraries(varnesk-pch PRIVATE Qt5::Core)
    target_precompile_headers(varnesk-pch PRIVATE ${VARNESK_PCH_HEADERS})
  endif()
  target_precompile_headers(${name} REUSE_FROM varnesk-pch)
endfunction()

# varnesk_library(NAME [WIDGETS] SOURCES ... LIBS ...)
# One static library per source folder, with a Varnesk:: alias.
function(varnesk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(Varnesk::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  _varnesk_library_pch(${name})
  varnesk_unity_build(${name})
endfunction()

# Test code itself is compiled with light optimisation: the code under test comes from the
# libraries (-O2), and the test sources compile a quarter faster this way.
function(varnesk_test_compile_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT VARNESK_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# varnesk_test_helper(NAME SOURCES ... LIBS ...)
# A static library of test helpers that several tests share: compiled once, like test code.
function(varnesk_test_helper name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Varnesk::testsupport Qt5::Test ${ARG_LIBS})
  varnesk_test_compile_options(${name})
  if(TARGET test-pch)
    target_precompile_headers(${name} REUSE_FROM test-pch)
  endif()
endfunction()

# varnesk_test(NAME LABEL area [GUI] [XVFB] [OFFLINE] [WATCHES_MOUNTS | MAKES_MOUNTS]
#              SOURCES ... LIBS ... [ENV VAR=value ...] [TIMEOUT s] [ARGS test-function ...])
# One QtTest executable, registered with CTest under its area label.
# GUI tests run on the offscreen platform; XVFB tests (OpenGL) run under an X server of their
# own (tests/support/run-xvfb.sh).
# OFFLINE tests run in a network namespace with loopback only: code that reaches for
# the program's online services can never send anything off the machine.
# WATCHES_MOUNTS tests run the real volume watchers (the mount-table disk layer, the programs
# themselves): they run in a mount namespace of their own that holds none of the machine's
# card mounts and never sees later ones, and are skipped where none can be made.
# MAKES_MOUNTS tests mount folders or card images of their own: they run in such a namespace
# where one can be made, so that no other test's watcher sees their mounts.
function(varnesk_test name)
  cmake_parse_arguments(ARG "GUI;XVFB;OFFLINE;WATCHES_MOUNTS;MAKES_MOUNTS" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test Varnesk::testsupport ${ARG_LIBS})
  varnesk_test_compile_options(${name})
  if(TARGET test-pch)
    target_precompile_headers(${name} REUSE_FROM test-pch)
    # Most tests' moc output is included by their source: the generated collection file is
    # then empty, and reading the precompiled header was all its compilation did.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  _varnesk_test_command(command $<TARGET_FILE:${name}>)
  add_test(NAME ${name} COMMAND ${command} ${ARG_ARGS})
  # Movies made of ffmpeg's generated sources are made once per build folder and shared by the
  # tests (tests/support/MovieFixture.h). So is the sound framework's plugin registry: every
  # test home starts with an empty cache folder, and a program started there would otherwise
  # scan all plugins again (seconds on a loaded machine). The first process that needs it
  # writes it (to a new file, renamed into place); the others read it.
  set(env "VARNESK_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "VARNESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "VARNESK_TEST_MEDIA_CACHE=${CMAKE_BINARY_DIR}/test-media-cache"
      "GST_REGISTRY=${CMAKE_BINARY_DIR}/test-media-cache/gstreamer-registry.bin")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARG_ENV})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  # Every limit of the folder's tests, these and those set by hand, is scaled once at the
  # folder's end (_varnesk_scale_test_limits).
  get_directory_property(limits_scaled VARNESK_TEST_LIMITS_SCALED)
  if(NOT limits_scaled)
    set_directory_properties(PROPERTIES VARNESK_TEST_LIMITS_SCALED TRUE)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _varnesk_scale_test_limits)")
  endif()
  # A test that skips itself whole (a QSKIP in initTestCase: no root, no loop devices, a
  # missing tool) is reported by CTest as skipped, not as passed.
  set(skipped "SKIP   : [A-Za-z0-9_]+::initTestCase\\(\\)")
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT}
    SKIP_REGULAR_EXPRESSION "${skipped}")

  if(ARG_LABEL IN_LIST VARNESK_SANITIZER_TEST_AREAS)
    if(VARNESK_SANITIZE STREQUAL "address")
      add_dependencies(sanitizer-tests ${name})
    elseif(NOT VARNESK_SANITIZE)
      # The same test built in the address build folder, run again under its sanitizers.
      _varnesk_test_command(command ${PROJECT_SOURCE_DIR}/tests/support/run-sanitized.sh
          ${VARNESK_ASAN_BUILD_DIR}/tests-bin/${name})
      add_test(NAME ${name}_asan COMMAND ${command})
      list(TRANSFORM env REPLACE "^VARNESK_TEST_BIN_DIR=.*" "VARNESK_TEST_BIN_DIR=${VARNESK_ASAN_BUILD_DIR}/bin")
      math(EXPR timeout "${ARG_TIMEOUT} * 3")
      set_tests_properties(${name}_asan PROPERTIES LABELS "${ARG_LABEL};asan" ENVIRONMENT "${env}"
        TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION "${skipped}")
      # Resource locks and the like are set after this call: copy them at the folder's end.
      cmake_language(EVAL CODE "cmake_language(DEFER CALL _varnesk_copy_test_properties [[${name}]] [[${name}_asan]])")
    endif()
  endif()
endfunction()

# The test command in the wrappers its options ask for (the caller's ARG_ variables):
# network namespace, mount namespace, X server, then the test.
macro(_varnesk_test_command variable)
  set(${variable} ${ARGN})
  if(ARG_XVFB)
    set(${variable} ${PROJECT_SOURCE_DIR}/tests/support/run-xvfb.sh ${${variable}})
  endif()
  if(ARG_WATCHES_MOUNTS)
    set(${variable} ${PROJECT_SOURCE_DIR}/tests/support/run-private-mounts.py ${${variable}})
  elseif(ARG_MAKES_MOUNTS)
    set(${variable} ${PROJECT_SOURCE_DIR}/tests/support/run-private-mounts.py --or-host ${${variable}})
  endif()
  if(ARG_OFFLINE)
    set(${variable} ${PROJECT_SOURCE_DIR}/tests/support/run-offline.sh ${${variable}})
  endif()
endmacro()

# CTest's limits are there for tests that hang. Each folder's limits, as its tests give them for
# a test alone on two processors, are doubled: a test on two processors that four other busy
# processes share has come within its single limit (1.0 of 120 s). They scale with
# VARNESK_TEST_TIME_SCALE too (tests/support/TestTime.h), as set when the build folder is
# configured (scripts/build.sh passes it on), rounded up.
function(_varnesk_scale_test_limits)
  set(factor 2)
  set(scale "$ENV{VARNESK_TEST_TIME_SCALE}")
  if(DEFINED VARNESK_TEST_TIME_SCALE)
    set(scale "${VARNESK_TEST_TIME_SCALE}")
  endif()
  if(scale MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    set(whole ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_3 MATCHES "[1-9]")
      math(EXPR whole "${whole} + 1")
    endif()
    if(whole GREATER 1)
      math(EXPR factor "${factor} * ${whole}")
    endif()
  endif()
  get_directory_property(tests TESTS)
  foreach(test ${tests})
    get_test_property(${test} TIMEOUT limit)
    if(limit)
      math(EXPR limit "${limit} * ${factor}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
    endif()
  endforeach()
endfunction()

function(_varnesk_copy_test_properties from to)
  foreach(property RESOURCE_LOCK RUN_SERIAL PROCESSORS)
    get_test_property(${from} ${property} value)
    if(value)
      set_tests_properties(${to} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endfunction()

# Sanitizer builds, each configured in a build folder of its own (scripts/build.sh):
#   thread  - ThreadSanitizer (build/tsan): the file manager's concurrency case and the
#             playback engine's threads.
#   address - AddressSanitizer and UndefinedBehaviorSanitizer with clang (build/asan): the
#             core libraries' tests (target sanitizer-tests) and the libFuzzer targets
#             (target fuzzers), all linked against the same instrumented libraries.
# Where the main build finds the sanitizer builds, and how long CTest runs each fuzz target.
set(VARNESK_ASAN_BUILD_DIR ${CMAKE_BINARY_DIR}/asan CACHE PATH "Address build folder")
set(VARNESK_TSAN_BUILD_DIR ${CMAKE_BINARY_DIR}/tsan CACHE PATH "Thread build folder")
# Each CI run replays every target's seed corpus and explores for a few seconds more: the
# shallow findings come within them, and long explorations are run by hand
# (tests/fuzz/run.sh TARGET SECONDS), where their minutes do not add to every run.
set(VARNESK_FUZZ_SECONDS 5 CACHE STRING "Seconds CTest runs each fuzz target")
set(VARNESK_SANITIZE "" CACHE STRING "Sanitizer build: empty, thread or address")
set_property(CACHE VARNESK_SANITIZE PROPERTY STRINGS "" thread address)
# Test areas whose tests also run in the address build.
set(VARNESK_SANITIZER_TEST_AREAS common-utils kvmp4 media database device-manager card-scan fuzz)

# The sanitizer builds exist for their reports, not their speed: -O1 (the level the sanitizers'
# own documentation suggests) builds them markedly faster than -O2.
if(VARNESK_SANITIZE)
  add_compile_options(-O1)
endif()
if(VARNESK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VARNESK_SANITIZE STREQUAL "address")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The address build needs clang (libFuzzer); got ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # fuzzer-no-link adds libFuzzer's coverage hooks only; without the fuzzer runtime they
  # cost a call per comparison and do nothing.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(sanitizer-tests)
  add_custom_target(fuzzers)
elseif(VARNESK_SANITIZE)
  message(FATAL_ERROR "Unknown VARNESK_SANITIZE value '${VARNESK_SANITIZE}'")
endif()

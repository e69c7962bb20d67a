# Shared build settings: compiler cache, precompiled Qt headers and the test helper.

find_program(VARNESK_CCACHE ccache)
if(VARNESK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers change the preprocessor output timestamps; tell ccache they are fine.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${VARNESK_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${VARNESK_CCACHE})
endif()

set(VARNESK_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QMap>
  <QtCore/QHash> <QtCore/QVector> <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QDateTime> <QtCore/QMutex> <QtCore/QSharedPointer>
  <QtCore/QVariant> <QtCore/QDebug>)

# varnesk_library(NAME [WIDGETS] SOURCES ... LIBS ...)
# One static library per source folder, with a Varnesk:: alias.
function(varnesk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(Varnesk::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${VARNESK_PCH_HEADERS})
endfunction()

# varnesk_test(NAME LABEL area [GUI] [XVFB] [OFFLINE] SOURCES ... LIBS ... [ENV VAR=value ...] [TIMEOUT s])
# One QtTest executable, registered with CTest under its area label.
# GUI tests run on the offscreen platform; XVFB tests (OpenGL) run under xvfb-run.
# OFFLINE tests run in a network namespace with loopback only: code that reaches for
# the program's online services can never send anything off the machine.
function(varnesk_test name)
  cmake_parse_arguments(ARG "GUI;XVFB;OFFLINE" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test Varnesk::testsupport ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  set(command $<TARGET_FILE:${name}>)
  if(ARG_XVFB)
    set(command xvfb-run -a -s "-screen 0 1920x1080x24" ${command})
  endif()
  if(ARG_OFFLINE)
    set(command ${PROJECT_SOURCE_DIR}/tests/support/run-offline.sh ${command})
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set(env "VARNESK_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "VARNESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARG_ENV})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Shared build settings for every target of the project.

# Warnings apply to our own code only; Qt and QCoro headers come in as system headers.
add_library(vormeld_warnings INTERFACE)
target_compile_options(vormeld_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(vormeld_warnings INTERFACE QT_NO_URL_CAST_FROM_STRING)

# The Qt and standard headers nearly every translation unit uses, precompiled once
# per library.
set(VORMELD_PCH_HEADERS
  <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QVariant>
  <QVariantMap> <QJsonObject> <QJsonArray> <QJsonDocument> <QDateTime> <QPointer>
  <QTimer> <QDebug> <memory> <functional> <optional> <chrono>)

# vormeld_add_library(NAME [SOURCES ...] [LIBS ...])
function(vormeld_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vormeld_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE vormeld_warnings)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(${name} PRIVATE ${VORMELD_PCH_HEADERS})
  _vormeld_skip_pch_for_moc(${name})
endfunction()

# AUTOMOC's one generated translation unit holds only moc output, which includes
# its own headers; loading the large precompiled header costs it seconds for
# nothing (most test programs have an empty one).
function(_vormeld_skip_pch_for_moc name)
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Test executables share one precompiled header per test folder (Qt Test bakes the
# folder into a macro, so one header cannot serve two folders).
function(_vormeld_test_pch out)
  string(MAKE_C_IDENTIFIER "${CMAKE_CURRENT_SOURCE_DIR}" id)
  string(MD5 id "${id}")
  string(SUBSTRING "${id}" 0 10 id)
  set(pch vormeld_test_pch_${id})
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
    target_link_libraries(${pch} PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core vormeld_warnings)
    target_precompile_headers(${pch} PRIVATE ${VORMELD_PCH_HEADERS} <QTest> <QSignalSpy>)
  endif()
  set(${out} ${pch} PARENT_SCOPE)
endfunction()

# vormeld_add_test(NAME SOURCES ... [LIBS ...] [TIMEOUT seconds] [ENV VAR=value ...] [WRAPPER cmd ...])
# Every test runs on the offscreen platform with a hard time-out. The time-out only
# catches a hang: the slowest programs take about a minute on a free machine and
# several times that on a loaded one, which must not fail them.
function(vormeld_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vormeld_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "vormeld_add_test(${name}): SOURCES is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core
    vormeld_warnings ${ARG_LIBS})
  _vormeld_test_pch(pch)
  target_precompile_headers(${name} REUSE_FROM ${pch})
  _vormeld_skip_pch_for_moc(${name})
  add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${ARG_ENV}")
endfunction()

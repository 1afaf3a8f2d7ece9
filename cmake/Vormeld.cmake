# Shared build settings for every target of the project.

# Warnings apply to our own code only; Qt and QCoro headers come in as system headers.
add_library(vormeld_warnings INTERFACE)
target_compile_options(vormeld_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(vormeld_warnings INTERFACE QT_NO_URL_CAST_FROM_STRING)

# The Qt and standard headers nearly every translation unit uses, precompiled once
# for all libraries: none of them reads the Qt module macros that tell one library's
# flags from another's, and each copy of the header takes some 150 MB of disk.
set(VORMELD_PCH_HEADERS
  <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QVariant>
  <QVariantMap> <QJsonObject> <QJsonArray> <QJsonDocument> <QDateTime> <QPointer>
  <QTimer> <QDebug> <memory> <functional> <optional> <chrono>)
add_library(vormeld_library_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
target_link_libraries(vormeld_library_pch PRIVATE Qt6::Core vormeld_warnings)
target_precompile_headers(vormeld_library_pch PRIVATE ${VORMELD_PCH_HEADERS})

# Static libraries make one self-contained application. A build that links a
# hundred test programs can make them shared instead, so that each program holds
# only its own code (under the sanitizers a static copy is some 200 MB a program).
if(VORMELD_SHARED_LIBS)
  set(VORMELD_LIBRARY_TYPE SHARED)
else()
  set(VORMELD_LIBRARY_TYPE STATIC)
endif()

# vormeld_add_library(NAME [OWN_PCH] [SOURCES ...] [LIBS ...])
# OWN_PCH: the library's defines differ from the others' and void the shared
# precompiled header, so it precompiles the headers itself.
function(vormeld_add_library name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vormeld_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} ${VORMELD_LIBRARY_TYPE} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE vormeld_warnings)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_OWN_PCH)
    target_precompile_headers(${name} PRIVATE ${VORMELD_PCH_HEADERS})
  else()
    target_precompile_headers(${name} REUSE_FROM vormeld_library_pch)
  endif()
  if(VORMELD_UNITY_BUILD)
    # Most of a library file's compile is code the compiler emits again in every
    # file: the Qt, QCoro and standard templates it instantiates. A batch of
    # files emits them once, which halves the libraries' compile time; names at
    # file scope must then be unique within the library.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  _vormeld_skip_pch_for_moc(${name})
endfunction()

# AUTOMOC's one generated translation unit holds only moc output, which includes
# its own headers; loading the large precompiled header costs it seconds for
# nothing (most test programs have an empty one).
function(_vormeld_skip_pch_for_moc name)
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Test executables share one precompiled header. Qt Test defines its folder
# macros per folder, which would void a shared header; they serve only
# QFINDTESTDATA, and the tests build their own fixtures, so they are dropped.
set(VORMELD_TEST_FOLDER_MACROS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
add_library(vormeld_test_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
target_link_libraries(vormeld_test_pch PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core vormeld_warnings)
target_compile_options(vormeld_test_pch PRIVATE ${VORMELD_TEST_FOLDER_MACROS})
target_precompile_headers(vormeld_test_pch PRIVATE ${VORMELD_PCH_HEADERS} <QTest> <QSignalSpy>)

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
  target_compile_options(${name} PRIVATE ${VORMELD_TEST_FOLDER_MACROS})
  target_precompile_headers(${name} REUSE_FROM vormeld_test_pch)
  _vormeld_skip_pch_for_moc(${name})
  add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${ARG_ENV}")
endfunction()

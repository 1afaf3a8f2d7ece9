# Shared build settings for every target of the project.

# Warnings apply to our own code only; Qt and QCoro headers come in as system headers.
add_library(vormeld_warnings INTERFACE)
target_compile_options(vormeld_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(vormeld_warnings INTERFACE QT_NO_URL_CAST_FROM_STRING)
# In a batch every source is an included file, so GCC warns of each coroutine
# frame or lambda that holds a type of the file's anonymous namespace, as it
# would in a header: hundreds of lines of noise that only batching causes.
if(VORMELD_UNITY_BUILD OR VORMELD_GROUP_TESTS)
  target_compile_options(vormeld_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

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

# Qt's and the standard library's headers take other paths when __OPTIMIZE__ is
# set, so a test can compile unoptimized and fail in an optimized build (a
# meta-type declared after its first use, say). With this option every test
# source also goes through the compiler's front end at -O1, which finds those
# errors at a fraction of an optimized compile's cost; nothing is generated.
option(VORMELD_OPTIMIZED_SYNTAX_CHECK "Also check that the tests compile with optimization (front end only)" OFF)
if(VORMELD_OPTIMIZED_SYNTAX_CHECK)
  add_library(vormeld_test_check_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
  target_link_libraries(vormeld_test_check_pch PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core vormeld_warnings)
  target_compile_options(vormeld_test_check_pch PRIVATE ${VORMELD_TEST_FOLDER_MACROS} -O1)
  target_precompile_headers(vormeld_test_check_pch PRIVATE ${VORMELD_PCH_HEADERS} <QTest> <QSignalSpy>)
endif()

# The check of one test program's sources: an object library that is never
# linked, compiled like the program but at -O1 and front end only. The
# launcher leaves the empty object file the build expects, so that the check
# runs again only when a source changes.
function(_vormeld_add_optimized_syntax_check program libs)
  get_target_property(sources ${program} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(check ${program}_optimized_check)
  add_library(${check} OBJECT ${sources})
  target_link_libraries(${check} PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core
    vormeld_warnings ${libs})
  get_target_property(program_defines ${program} COMPILE_DEFINITIONS)
  if(program_defines)
    target_compile_definitions(${check} PRIVATE ${program_defines})
  endif()
  target_include_directories(${check} PRIVATE ${PROJECT_SOURCE_DIR}/tests
    "${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/include")
  target_compile_options(${check} PRIVATE ${VORMELD_TEST_FOLDER_MACROS} -O1 -fsyntax-only)
  target_precompile_headers(${check} REUSE_FROM vormeld_test_check_pch)
  get_target_property(unity ${program} UNITY_BUILD)
  get_target_property(batch ${program} UNITY_BUILD_BATCH_SIZE)
  set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
    UNITY_BUILD "${unity}" UNITY_BUILD_BATCH_SIZE "${batch}"
    CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/syntax_only_launcher")
  # The sources include the moc output of the program's own build.
  add_dependencies(${check} ${program}_autogen)
endfunction()

# The main of the grouped test programs: it runs the test its first argument names.
if(VORMELD_GROUP_TESTS)
  add_library(vormeld_grouped_test_main OBJECT EXCLUDE_FROM_ALL
    ${PROJECT_SOURCE_DIR}/tests/support/grouped_test_main.cpp)
  target_link_libraries(vormeld_grouped_test_main PRIVATE Qt6::Test vormeld_warnings)
  target_include_directories(vormeld_grouped_test_main PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(vormeld_grouped_test_main PRIVATE VORMELD_GROUPED_TESTS)
endif()

# vormeld_add_test(NAME SOURCES ... [LIBS ...] [DEFINES ...] [DEPENDS target ...] [TIMEOUT seconds]
#                  [ENV VAR=value ...] [WRAPPER cmd ...])
# Every test runs on the offscreen platform with a hard time-out. The time-out only
# catches a hang: the slowest programs take about a minute on a free machine and
# several times that on a loaded one, which must not fail them.
# With VORMELD_GROUP_TESTS the tests of one folder are one program, compiled in
# batches of files: each test file compiles much the same Qt, QCoro and standard
# templates, which a batch emits once, and a folder links once. The test still
# runs alone in its own process: ctest starts the folder's program with the name
# of the test's first source file.
function(vormeld_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;DEFINES;DEPENDS;ENV;WRAPPER" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vormeld_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "vormeld_add_test(${name}): SOURCES is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  if(VORMELD_GROUP_TESTS)
    _vormeld_test_group_name(group)
    get_property(known DIRECTORY PROPERTY VORMELD_TEST_GROUP_SOURCES SET)
    if(NOT known)
      cmake_language(DEFER CALL _vormeld_add_test_group)
    endif()
    set(sources)
    foreach(source ${ARG_SOURCES})
      get_filename_component(source "${source}" ABSOLUTE)
      list(APPEND sources "${source}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY VORMELD_TEST_GROUP_SOURCES ${sources})
    set_property(DIRECTORY APPEND PROPERTY VORMELD_TEST_GROUP_LIBS ${ARG_LIBS})
    set_property(DIRECTORY APPEND PROPERTY VORMELD_TEST_GROUP_DEFINES ${ARG_DEFINES})
    set_property(DIRECTORY APPEND PROPERTY VORMELD_TEST_GROUP_DEPENDS ${ARG_DEPENDS})
    list(FILTER ARG_SOURCES INCLUDE REGEX "\\.cpp$")
    list(GET ARG_SOURCES 0 main_source)
    get_filename_component(main_name "${main_source}" NAME_WE)
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${group}> ${main_name})
  else()
    add_executable(${name} ${ARG_SOURCES})
    _vormeld_setup_test_program(${name} "${ARG_LIBS}" "${ARG_DEFINES}" "${ARG_DEPENDS}")
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  endif()
  # Without a timing history of its own (a fresh clone) ctest starts the tests
  # in the order they are declared, and one of the slowest can start last and
  # run alone; the slow ones are those given a longer time-out, so that goes first.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${ARG_ENV}")
endfunction()

function(_vormeld_setup_test_program name libs defines depends)
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core
    vormeld_warnings ${libs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${VORMELD_TEST_FOLDER_MACROS})
  target_compile_definitions(${name} PRIVATE ${defines})
  target_precompile_headers(${name} REUSE_FROM vormeld_test_pch)
  if(depends)
    add_dependencies(${name} ${depends})
  endif()
  _vormeld_skip_pch_for_moc(${name})
  if(VORMELD_OPTIMIZED_SYNTAX_CHECK)
    _vormeld_add_optimized_syntax_check(${name} "${libs}")
  endif()
endfunction()

# A folder's program is named after its path: tests/features/invoices is tests_features_invoices.
function(_vormeld_test_group_name out)
  file(RELATIVE_PATH group "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" group "${group}")
  set(${out} ${group} PARENT_SCOPE)
endfunction()

# Runs at the end of a test folder's CMakeLists.txt: the folder's one program.
# A folder's test files must then have distinct names at file scope.
set(VORMELD_TEST_GROUP_BATCH_SIZE 8 CACHE STRING "Test files compiled together in a grouped test program")
function(_vormeld_add_test_group)
  _vormeld_test_group_name(group)
  foreach(property SOURCES LIBS DEFINES DEPENDS)
    get_property(${property} DIRECTORY PROPERTY VORMELD_TEST_GROUP_${property})
    list(REMOVE_DUPLICATES ${property})
  endforeach()
  add_executable(${group} ${SOURCES})
  target_link_libraries(${group} PRIVATE vormeld_grouped_test_main)
  target_compile_definitions(${group} PRIVATE VORMELD_GROUPED_TESTS)
  set_target_properties(${group} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORMELD_TEST_GROUP_BATCH_SIZE})
  _vormeld_setup_test_program(${group} "${LIBS}" "${DEFINES}" "${DEPENDS}")
endfunction()

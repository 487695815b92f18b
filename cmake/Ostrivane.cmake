# Helpers shared by every folder's CMakeLists.txt.

function(ostrivane_apply_sanitizers)
  if(OSTRIVANE_SANITIZE STREQUAL "")
    return()
  endif()
  list(JOIN OSTRIVANE_SANITIZE "," sanitizers)
  set(flags "-fsanitize=${sanitizers} -fno-omit-frame-pointer")
  if("undefined" IN_LIST OSTRIVANE_SANITIZE)
    string(APPEND flags " -fno-sanitize-recover=undefined")
  endif()
  # With OSTRIVANE_FUZZ every library is compiled with libFuzzer's coverage counters too; only the
  # fuzz targets link its main (ostrivane_fuzz).
  set(compile_flags "${flags}")
  if(OSTRIVANE_FUZZ)
    string(APPEND compile_flags " -fsanitize=fuzzer-no-link")
  endif()
  foreach(var CMAKE_C_FLAGS CMAKE_CXX_FLAGS)
    set(${var} "${${var}} ${compile_flags}" PARENT_SCOPE)
  endforeach()
  foreach(var CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS)
    set(${var} "${${var}} ${flags}" PARENT_SCOPE)
  endforeach()
endfunction()

# Warnings for project code only; third-party headers are included as system headers.
function(ostrivane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(OSTRIVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 reports false maybe-uninitialized warnings inside the standard library (std::regex,
    # std::function) once the sanitizers are on; keep them as warnings.
    if(NOT OSTRIVANE_SANITIZE STREQUAL "")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()

# A test program's files are compiled OSTRIVANE_UNITY_BATCH at a time in one unit: they share the
# same headers and the same Qt, GoogleTest and standard templates, which a unit parses and compiles
# once instead of once per file (about half the compile time of four files). Names at file scope
# (anonymous namespaces, static functions, file-local macros) must therefore differ across the files
# of one test program; a file that cannot share a unit sets SKIP_UNITY_BUILD_INCLUSION. Files with
# compile options of their own are compiled alone anyway. The product's libraries are combined too
# (OSTRIVANE_UNITY_LIBRARIES, ostrivane_library_units below).
function(ostrivane_unity target)
  if(OSTRIVANE_UNITY_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OSTRIVANE_UNITY_BATCH})
    # A fixture in an anonymous namespace with its TEST_F classes outside it is sound in a file of its
    # own; g++ warns about it only because the unit includes the file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# ostrivane_library(<name> SOURCES ... [LINKS ...])
# A static library of one src/ folder. Includes are spelled from src/: "Control/DebugLog.h".
# The library's include path holds its own folder only (through a link in the build tree), and
# the folders it links come in with their libraries, so a header of a folder the library does not
# link is not found: an upward include fails to build.
function(ostrivane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder MATCHES "^\\.\\.")
    set(include_root ${PROJECT_BINARY_DIR}/include/${name})
    get_filename_component(link_parent ${include_root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
    target_include_directories(${name} PUBLIC ${include_root})
  endif()
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  # The windows do no per-frame or per-sample work of their own (pictures are scaled and converted
  # in ImageProcessing, painted by Qt): the ci preset compiles them at -O1, which under the
  # sanitizers takes 30 % less time than -O2.
  if(OSTRIVANE_GUI_CXX_FLAGS AND folder MATCHES "^gui/")
    separate_arguments(gui_flags UNIX_COMMAND "${OSTRIVANE_GUI_CXX_FLAGS}")
    target_compile_options(${name} PRIVATE ${gui_flags})
  endif()
  ostrivane_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY OSTRIVANE_LIBRARIES ${name})
  if(OSTRIVANE_TEST_HOOKS)
    # A deferred call's arguments are read when it runs: the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL ostrivane_hooks_off_compile [[${name}]])")
  endif()
endfunction()

# ostrivane_unity_apart(<library> <file> <file>...)
# The files given (relative to the library's folder) never share a unit: each names something at
# file scope that another one names too (the same constant, a helper of the same name with other
# parameters, a file-level using-directive or macro that would reach the next file). The list of
# them is cmake/UnityApart.cmake.
function(ostrivane_unity_apart target)
  list(JOIN ARGN "|" files)
  set_property(TARGET ${target} APPEND PROPERTY OSTRIVANE_UNITY_APART "${files}")
endfunction()

# With OSTRIVANE_UNITY_LIBRARIES the .cpp files of each product library compile OSTRIVANE_UNITY_BATCH
# at a time in one unit, as the test programs do: a unit parses the headers and generates the shared
# Qt and standard templates once for all its files (about half of a library's compile time). Called
# once, after every src/ folder, so that each library's sources are complete. Files fill the units in
# the order of SOURCES; a file goes to the first unit that has room and holds none of the files it
# is kept apart from (cmake/UnityApart.cmake). Generated sources (Qt resources) and files with
# compile options of their own compile alone.
function(ostrivane_library_units)
  if(NOT OSTRIVANE_UNITY_LIBRARIES OR NOT OSTRIVANE_UNITY_BATCH GREATER 1)
    return()
  endif()
  include(${PROJECT_SOURCE_DIR}/cmake/UnityApart.cmake)
  get_property(libraries GLOBAL PROPERTY OSTRIVANE_LIBRARIES)
  foreach(target IN LISTS libraries)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_target_property(apart ${target} OSTRIVANE_UNITY_APART)
    if(NOT apart)
      set(apart "")
    endif()
    set(units 0)
    set(placed "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      # Source properties are looked up in the library's folder, by the absolute path: a relative
      # one would name a file of this folder.
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE absolute)
      cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${folder} OUTPUT_VARIABLE file)
      get_source_file_property(generated ${absolute} TARGET_DIRECTORY ${target} GENERATED)
      get_source_file_property(options ${absolute} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(definitions ${absolute} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(generated OR options OR definitions)
        continue()
      endif()
      set(others "")
      foreach(set IN LISTS apart)
        string(REPLACE "|" ";" members "${set}")
        if(file IN_LIST members)
          list(APPEND others ${members})
        endif()
      endforeach()
      list(REMOVE_ITEM others ${file})
      set(others_${file} ${others})
      set(unit ${units})
      foreach(candidate RANGE ${units})
        if(candidate EQUAL units)
          break()
        endif()
        list(LENGTH unit_${candidate} size)
        if(size GREATER_EQUAL OSTRIVANE_UNITY_BATCH)
          continue()
        endif()
        set(clash FALSE)
        foreach(other IN LISTS others)
          if(other IN_LIST unit_${candidate})
            set(clash TRUE)
          endif()
        endforeach()
        if(NOT clash)
          set(unit ${candidate})
          break()
        endif()
      endforeach()
      if(unit EQUAL units)
        math(EXPR units "${units} + 1")
      endif()
      list(APPEND unit_${unit} ${file})
      list(APPEND unit_paths_${unit} ${absolute})
      list(APPEND placed ${file})
    endforeach()
    # A file left alone in the last unit joins an earlier one it may share, one over the batch,
    # rather than compile its headers alone.
    math(EXPR last "${units} - 1")
    list(LENGTH unit_${last} size)
    if(units GREATER 1 AND size EQUAL 1)
      set(file ${unit_${last}})
      foreach(candidate RANGE ${last})
        if(candidate EQUAL last)
          break()
        endif()
        set(clash FALSE)
        foreach(other IN LISTS others_${file})
          if(other IN_LIST unit_${candidate})
            set(clash TRUE)
          endif()
        endforeach()
        if(NOT clash)
          list(APPEND unit_${candidate} ${file})
          list(APPEND unit_paths_${candidate} ${unit_paths_${last}})
          set(unit_${last} "")
          set(unit_paths_${last} "")
          break()
        endif()
      endforeach()
    endif()
    # A unit of one file would only wrap it: such a file compiles alone.
    set(combined FALSE)
    foreach(unit RANGE ${units})
      list(LENGTH unit_${unit} size)
      if(size GREATER 1)
        set_source_files_properties(${unit_paths_${unit}} TARGET_DIRECTORY ${target}
          PROPERTIES UNITY_GROUP ${target}_${unit})
        set(combined TRUE)
      endif()
      set(unit_${unit} "")
      set(unit_paths_${unit} "")
    endforeach()
    foreach(file IN LISTS placed)
      unset(others_${file})
    endforeach()
    foreach(set IN LISTS apart)
      string(REPLACE "|" ";" members "${set}")
      foreach(member IN LISTS members)
        if(NOT member IN_LIST placed)
          message(WARNING "cmake/UnityApart.cmake: ${member} is not a source of ${target} that shares units")
        endif()
      endforeach()
    endforeach()
    if(combined)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      # An anonymous-namespace type in a member of a file's own class is sound; g++ warns only
      # because the unit includes the file.
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
  endforeach()
endfunction()

# With OSTRIVANE_TEST_HOOKS on (the ci and live builds), every file of library <target> whose
# preprocessor tests OSTRIVANE_TEST_HOOKS is compiled once more without it, as the release build
# compiles it, into an object library of its own (<target>_hooks_off) that nothing links: a file
# that builds only with the hooks on fails these builds too. The files are found by their text, so
# a new one is covered without a list; a header must not test the macro (each file including it
# would differ). Deferred by ostrivane_library to the end of the library's folder, where its
# compile definitions are complete and the packages it links are found.
function(ostrivane_hooks_off_compile target)
  get_target_property(sources ${target} SOURCES)
  set(differing "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
    if(NOT absolute MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${absolute})
      continue()
    endif()
    file(STRINGS ${absolute} tests REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif).*OSTRIVANE_TEST_HOOKS")
    if(tests)
      list(APPEND differing ${absolute})
    endif()
  endforeach()
  if(NOT differing)
    return()
  endif()
  add_library(${target}_hooks_off OBJECT ${differing})
  set_target_properties(${target}_hooks_off PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links)
    target_link_libraries(${target}_hooks_off PRIVATE ${links})
  endif()
  target_include_directories(${target}_hooks_off PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(definitions)
    list(REMOVE_ITEM definitions OSTRIVANE_TEST_HOOKS)
    target_compile_definitions(${target}_hooks_off PRIVATE ${definitions})
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    target_compile_options(${target}_hooks_off PRIVATE ${options})
  endif()
endfunction()

# The heavy headers almost every test program includes (the standard library, Qt Core and
# GoogleTest), compiled once into a precompiled header that every test program reuses. The
# target is a small program of its own so that it is compiled with the same code-model flags
# (-fPIE) as the test programs; a header compiled with other flags would be ignored.
function(ostrivane_test_pch)
  if(TARGET ostrivane_test_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/ostrivane_test_pch.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "int main() { return 0; }\n")
  endif()
  add_executable(ostrivane_test_pch ${source})
  target_link_libraries(ostrivane_test_pch PRIVATE Qt6::Core GTest::gmock GTest::gtest)
  # _REENTRANT: libpulse's compile flags define it, and a program reusing this header must see the
  # same macros as the header was built with; glibc ignores it.
  target_compile_definitions(ostrivane_test_pch PRIVATE _REENTRANT
    OSTRIVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OSTRIVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  ostrivane_test_code_options(ostrivane_test_pch)
  target_precompile_headers(ostrivane_test_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory>
    <mutex> <optional> <set> <string> <thread> <vector>
    <QByteArray> <QDir> <QFile> <QList> <QObject> <QString> <QStringList>
    <gmock/gmock.h> <gtest/gtest.h>)
endfunction()

# Compile options of test code (the test programs and the shared header they reuse, which must be
# built with the same options): OSTRIVANE_TEST_CXX_FLAGS follows the build type's flags, so the ci
# preset compiles test code at -Og while the product's libraries keep -O2. Test code is assertions
# and set-up; under the sanitizers -O2 costs it half as much compile time again as -Og and buys
# nothing, and sanitizer reports keep their frames and lines at -Og. The ci preset leaves the
# undefined-behaviour checks to the product's code (another eighth of the test code's compile time):
# AddressSanitizer still watches every test.
function(ostrivane_test_code_options target)
  if(OSTRIVANE_TEST_CXX_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${OSTRIVANE_TEST_CXX_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# ostrivane_test(<name> [RUN_SERIAL] LABELS ... SOURCES ... [LINKS ...] [ENVIRONMENT ...] [TIMEOUT seconds])
# One GoogleTest program; every test it holds is registered with CTest with all the given labels,
# the time-out (300 s unless given) and the whole environment.
function(ostrivane_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LINKS;LABELS;ENVIRONMENT" ${ARGN})
  ostrivane_test_pch()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} Qt6::Core GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE _REENTRANT
    OSTRIVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OSTRIVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_precompile_headers(${name} REUSE_FROM ostrivane_test_pch)
  ostrivane_warnings(${name})
  ostrivane_test_code_options(${name})
  ostrivane_unity(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # detect_stack_use_after_return catches a callback that writes into a test's finished frame.
  set(env QT_QPA_PLATFORM=offscreen
      "ASAN_OPTIONS=detect_stack_use_after_return=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp"
      ${ARG_ENVIRONMENT})
  # A test that keeps a real-time deadline against a peer runs alone, so other tests cannot starve it.
  set(serial FALSE)
  if(ARG_RUN_SERIAL)
    set(serial TRUE)
  endif()
  # NO_PRETTY_VALUES: a parameter printed into the name would be raw bytes, addresses included,
  # giving a test a new name on each build.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_LIST ${name}_TESTS)
  # Labels and environment are lists, which the discovery script would split into separate
  # property arguments; a second script, read after the discovered tests, sets every property
  # whole.
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE ${properties}
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS [==[${ARG_LABELS}]==]\n"
    "    TIMEOUT ${ARG_TIMEOUT}\n"
    "    RUN_SERIAL ${serial}\n"
    "    ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# ostrivane_bench(<name> SOURCES ... [LINKS ...])
# A Google Benchmark program; built only with OSTRIVANE_BENCHMARKS (scripts/bench turns it on).
function(ostrivane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  ostrivane_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY OSTRIVANE_BENCHMARKS ${name})
endfunction()

# ostrivane_fuzz(<name> SOURCES ... LINKS ...)
# A libFuzzer target of tests/<folder>/fuzz, linked with the libraries it exercises; built only
# with OSTRIVANE_FUZZ (the fuzz preset, which scripts/fuzz uses), and part of the `fuzzers` target.
function(ostrivane_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

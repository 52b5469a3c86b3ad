# Helpers shared by every folder's CMakeLists.txt.

# suite_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [TIMEOUT <s>])
# One GoogleTest binary per folder; each test case becomes a CTest test. Widget tests need no display.
function(suite_add_test name)
  if(NOT SUITE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  # The ThreadSanitizer build builds and registers only the tests that run under it; the others stay
  # targets (folders may add dependencies to them) that nothing builds.
  if(SUITE_TSAN AND NOT name IN_LIST SUITE_TSAN_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(SUITE_TSAN)
    add_dependencies(tsan_tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE SUITE_APP_DIR="${SUITE_APP_DIR}"
                                             SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             SUITE_DB_DIR="${CMAKE_BINARY_DIR}/db")
  include(GoogleTest)
  # The environment goes through env(1) as the tests' launcher: the PROPERTIES of test discovery split
  # every list, so an ENVIRONMENT property would keep only its first entry.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;${ARG_ENV}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# suite_app_files(<target> <files...>): copy data files into the program folder when <target> builds.
function(suite_app_files target)
  foreach(file IN LISTS ARGN)
    get_filename_component(fname ${file} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${SUITE_APP_DIR}/${fname})
  endforeach()
endfunction()

# suite_tests(): add the folder's tests/ when tests are built (the release build leaves them out).
macro(suite_tests)
  if(SUITE_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endmacro()

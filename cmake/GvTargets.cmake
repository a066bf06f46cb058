# Every library gathers the sources of its folders, so that adding a file pair needs no
# edit here; the folders themselves are the architecture.
function(gv_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest program per test folder, linked against the libraries it tests:
#   gv_add_test_folder(NAME LIBRARY... [THREADED SUITE_PATTERN...])
# Tests matching a THREADED pattern (GoogleTest filter syntax) get the CTest label "tsan".
function(gv_add_test_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "THREADED")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  if(NOT files)
    return()
  endif()
  add_executable(test_${name} ${files})
  target_link_libraries(test_${name} PRIVATE gvtestsupport ${arg_UNPARSED_ARGUMENTS})
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  if(arg_THREADED)
    list(JOIN arg_THREADED ":" threaded)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${threaded}"
                         PROPERTIES ${properties} LABELS tsan)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${threaded}"
                         PROPERTIES ${properties})
  else()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
  endif()
endfunction()

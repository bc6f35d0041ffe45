# posewright_module(NAME LIBS...): a static library from every source below the
# folder of the calling CMakeLists.txt. Includes are rooted at the repository
# ("core/math/Vec3.h"), so a header says which module it belongs to.
function(posewright_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# posewright_test_module(NAME LIBS...): one GoogleTest executable test_NAME from
# tests/NAME/*.cpp; every test case becomes its own CTest test. Tests that need
# a display carry the label "gl" (ctest -L gl), OpenCL ones "opencl": pass LABEL <label>
# to label every test of the module, GL_SUITES <suite>... to label only those suites "gl" (a
# module without a display that has a few suites drawing under a GL context).
function(posewright_test_module name)
  cmake_parse_arguments(ARG "" "LABEL" "GL_SUITES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(test_${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} posewright_test_support)
  set(filter "")
  if(ARG_GL_SUITES)
    list(JOIN ARG_GL_SUITES ".*:" gl_filter)
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${gl_filter}.*"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS gl)
    set(filter TEST_FILTER "-${gl_filter}.*")
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS "${ARG_LABEL}")
endfunction()

# posewright_bench(NAME LIBS...): a Google Benchmark executable bench_NAME from bench/NAME.cpp.
function(posewright_bench name)
  add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${ARGN} benchmark::benchmark)
endfunction()

# Optimized builds with GCC use the run profile that tools/pgo-train records from the benchmark
# suite (tools/pgo/profile.tar.xz): the profile tells the compiler which paths run hot, and it lays
# out and inlines them accordingly. The import's scene building, for one, runs through far more
# code per node than the instruction cache holds, and without the profile it ran about 6 % slower.
#
# POSEWRIGHT_PGO: use the recorded profile (where the build allows it).
# POSEWRIGHT_PGO_GENERATE: the training build of tools/pgo-train, which records a new one.
#
# Profile files are named by each object's path below the build folder, so a profile recorded in
# one folder serves every other. A function changed since the profile was recorded is compiled as
# without one; so is all code the training never ran.
option(POSEWRIGHT_PGO "Optimize with the recorded run profile (GCC, optimized builds)" ON)
option(POSEWRIGHT_PGO_GENERATE "Instrument the build to record a run profile (tools/pgo-train)" OFF)
set(POSEWRIGHT_PGO_ARCHIVE "${PROJECT_SOURCE_DIR}/tools/pgo/profile.tar.xz")

if(POSEWRIGHT_PGO_GENERATE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "Recording a run profile needs GCC")
  endif()
  set(POSEWRIGHT_PGO_RAW "${CMAKE_BINARY_DIR}/pgo-raw")
  add_compile_options(-fprofile-generate=${POSEWRIGHT_PGO_RAW} -fprofile-update=atomic
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  add_link_options(-fprofile-generate)
  return()
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" _pgo_type)
if(NOT POSEWRIGHT_PGO
   OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   OR NOT _pgo_type MATCHES "^(RELEASE|RELWITHDEBINFO)$"
   OR NOT POSEWRIGHT_SANITIZE STREQUAL ""
   OR NOT EXISTS "${POSEWRIGHT_PGO_ARCHIVE}")
  return()
endif()

# Unpacked into a folder named after the archive's hash: a new profile changes every compile
# command, so Ninja rebuilds with it and ccache does not hand back objects of the old one.
file(SHA256 "${POSEWRIGHT_PGO_ARCHIVE}" _pgo_hash)
string(SUBSTRING "${_pgo_hash}" 0 12 _pgo_hash)
set(POSEWRIGHT_PGO_DIR "${CMAKE_BINARY_DIR}/pgo-profile-${_pgo_hash}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${POSEWRIGHT_PGO_ARCHIVE}")
if(NOT EXISTS "${POSEWRIGHT_PGO_DIR}/.unpacked")
  file(GLOB _pgo_old LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/pgo-profile-*")
  if(_pgo_old)
    file(REMOVE_RECURSE ${_pgo_old})
  endif()
  file(MAKE_DIRECTORY "${POSEWRIGHT_PGO_DIR}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xJf "${POSEWRIGHT_PGO_ARCHIVE}"
                  WORKING_DIRECTORY "${POSEWRIGHT_PGO_DIR}" RESULT_VARIABLE _pgo_result)
  if(NOT _pgo_result EQUAL 0)
    message(WARNING "The run profile ${POSEWRIGHT_PGO_ARCHIVE} could not be unpacked; building without it")
    file(REMOVE_RECURSE "${POSEWRIGHT_PGO_DIR}")
    return()
  endif()
  file(TOUCH "${POSEWRIGHT_PGO_DIR}/.unpacked")
endif()
message(STATUS "Optimizing with the run profile ${POSEWRIGHT_PGO_DIR}")
# Code the training did not run stays optimized for speed (partial training), and neither a file
# new since the profile nor a changed function is a warning: both compile as without a profile.
# A block counts as hot from a millionth of the hottest count up (GCC's default: a ten-thousandth):
# the training runs the solvers' inner loops so much more often than anything else that by the
# default the import's whole path, run a few dozen times, was merely warm, and gained little.
add_compile_options(-fprofile-use=${POSEWRIGHT_PGO_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                    -fprofile-partial-training -Wno-missing-profile -Wno-coverage-mismatch
                    --param=hot-bb-count-fraction=1000000)

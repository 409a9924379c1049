# Installs the built toolkit into WORK_DIR/prefix, builds the consumer
# program with CMake (find_package(Kelta)) and with pkg-config, runs both and
# compares their output with what the toolkit must print.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${KELTA_BUILD_DIR}" --prefix "${prefix}")
foreach(f include/kelta/Kelta.h lib/libkelta.a lib/cmake/Kelta/KeltaConfig.cmake lib/pkgconfig/kelta.pc
          bin/kelta_snapshot)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined")
endif()

# 1. CMake package.
run("${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE_DIR}" -B "${WORK_DIR}/cmake-build"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/cmake-build")
run("${WORK_DIR}/cmake-build/kelta_consumer")
set(cmake_output "${last_output}")

# 2. pkg-config.
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run(pkg-config --cflags --libs kelta)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(san UNIX_COMMAND "${flags}")
run("${CMAKE_CXX_COMPILER}" -std=c++17 ${san} "${CONSUMER_SOURCE_DIR}/main.cpp"
    -o "${WORK_DIR}/kelta_consumer_pc" ${pc_flags})
run("${WORK_DIR}/kelta_consumer_pc")
set(pc_output "${last_output}")

file(READ "${CONSUMER_SOURCE_DIR}/expected_output.txt" expected)
foreach(kind cmake pc)
  if(NOT "${${kind}_output}" STREQUAL "${expected}")
    message(FATAL_ERROR "the ${kind}-built consumer printed:\n${${kind}_output}\nexpected:\n${expected}")
  endif()
endforeach()
message(STATUS "SDK consumer built with find_package(Kelta) and with pkg-config; both ran")

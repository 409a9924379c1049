# Installs the built toolkit into WORK_DIR/prefix, builds the consumer
# program with CMake (find_package(Kelta)) and with pkg-config, runs both and
# compares their output with what the toolkit must print, and checks that
# neither links assimp; then the same for the consumer of the assimp
# component (consumer-assimp/), when that was built.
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

# A program reading only 3DS links no assimp, by either route.
run(pkg-config --libs --static kelta)
if(last_output MATCHES "-lassimp")
  message(FATAL_ERROR "kelta.pc brings assimp: ${last_output}")
endif()
foreach(program cmake-build/kelta_consumer kelta_consumer_pc)
  run(readelf -d "${WORK_DIR}/${program}")
  if(last_output MATCHES "libassimp")
    message(FATAL_ERROR "${program} links assimp")
  endif()
endforeach()
message(STATUS "SDK consumer built with find_package(Kelta) and with pkg-config; both ran")

# 3. The assimp component, when it was built: find_package(Kelta COMPONENTS
# assimp) and pkg-config kelta-assimp.
if(NOT EXISTS "${prefix}/lib/cmake/Kelta/KeltaAssimpTargets.cmake")
  return()
endif()
foreach(f include/kelta/Kelta_CAssimpLoader.h lib/libkelta_assimp.a lib/pkgconfig/kelta-assimp.pc)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
set(component_dir "${CONSUMER_SOURCE_DIR}/../consumer-assimp")
run("${CMAKE_COMMAND}" -S "${component_dir}" -B "${WORK_DIR}/assimp-cmake-build"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/assimp-cmake-build")
run("${WORK_DIR}/assimp-cmake-build/kelta_assimp_consumer")
set(assimp_cmake_output "${last_output}")
run(pkg-config --cflags --libs kelta-assimp)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("${CMAKE_CXX_COMPILER}" -std=c++17 ${san} "${component_dir}/main.cpp"
    -o "${WORK_DIR}/kelta_assimp_consumer_pc" ${pc_flags})
run("${WORK_DIR}/kelta_assimp_consumer_pc")
set(assimp_pc_output "${last_output}")
file(READ "${component_dir}/expected_output.txt" expected)
foreach(kind assimp_cmake assimp_pc)
  if(NOT "${${kind}_output}" STREQUAL "${expected}")
    message(FATAL_ERROR "the ${kind}-built consumer printed:\n${${kind}_output}\nexpected:\n${expected}")
  endif()
endforeach()
message(STATUS "assimp component consumer built with find_package(Kelta COMPONENTS assimp) and with "
               "pkg-config kelta-assimp; both ran")

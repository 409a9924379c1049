# Installs the built toolkit and builds the consumer program against it with
# CMake (find_package(Kelta)) and with pkg-config, runs both, compares their
# output with what the toolkit must print and checks that neither links
# assimp; then the same for the consumer of the assimp component
# (consumer-assimp/), when that was built. Twice: installed into a prefix
# chosen at install time (the package finds itself wherever it lies), and
# from a configuration with an absolute library folder, as distributions give
# one (-DCMAKE_INSTALL_LIBDIR=/usr/lib).
file(REMOVE_RECURSE "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined")
endif()
separate_arguments(san UNIX_COMMAND "${flags}")

# build_and_run(NAME SOURCE_DIR PACKAGE SOURCES...): builds the program in
# SOURCE_DIR with CMake and with pkg-config PACKAGE, runs both, and compares
# their output with SOURCE_DIR/expected_output.txt. Sets NAME_programs to the
# two executables.
function(build_and_run name source_dir package)
  set(build "${WORK_DIR}/${name}-cmake-build")
  run("${CMAKE_COMMAND}" -S "${source_dir}" -B "${build}"
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
  run("${CMAKE_COMMAND}" --build "${build}")
  file(GLOB cmake_program LIST_DIRECTORIES false "${build}/kelta_*consumer")
  run("${cmake_program}")
  set(cmake_output "${last_output}")

  run(pkg-config --cflags --libs ${package})
  string(STRIP "${last_output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  set(sources "")
  foreach(s IN LISTS ARGN)
    list(APPEND sources "${source_dir}/${s}")
  endforeach()
  set(pc_program "${WORK_DIR}/${name}-consumer-pc")
  run("${CMAKE_CXX_COMPILER}" -std=c++17 ${san} ${sources} -o "${pc_program}" ${pc_flags})
  run("${pc_program}")
  set(pc_output "${last_output}")

  file(READ "${source_dir}/expected_output.txt" expected)
  foreach(kind cmake pc)
    if(NOT "${${kind}_output}" STREQUAL "${expected}")
      message(FATAL_ERROR "${name}: the ${kind}-built consumer printed:\n${${kind}_output}\nexpected:\n${expected}")
    endif()
  endforeach()
  set(${name}_programs "${cmake_program}" "${pc_program}" PARENT_SCOPE)
  message(STATUS "${name}: consumer built with find_package(Kelta) and with pkg-config ${package}; both ran")
endfunction()

# consume(NAME PREFIX LIBDIR): checks the install in PREFIX, whose library
# folder is LIBDIR, and builds and runs the consumers against it.
function(consume name prefix libdir)
  foreach(f "${prefix}/include/kelta/Kelta.h" "${libdir}/libkelta.a" "${libdir}/cmake/Kelta/KeltaConfig.cmake"
            "${libdir}/pkgconfig/kelta.pc" "${prefix}/bin/kelta_snapshot")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "${name}: the install lacks ${f}")
    endif()
  endforeach()
  # The lib3ds loader's inside is not part of the SDK.
  if(EXISTS "${prefix}/include/kelta/3dsLib-Kelta.h")
    message(FATAL_ERROR "${name}: the install holds the lib3ds loader's internal header")
  endif()

  # The models layer runs threads, which C libraries before glibc 2.34 keep
  # in a library of their own: the link line must name it. A program reading
  # only 3DS links no assimp, by either route.
  set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
  run(pkg-config --libs --static kelta)
  if(NOT last_output MATCHES "(^| )-pthread( |\n|$)")
    message(FATAL_ERROR "${name}: pkg-config's link line lacks -pthread: ${last_output}")
  endif()
  if(last_output MATCHES "-lassimp")
    message(FATAL_ERROR "${name}: kelta.pc brings assimp: ${last_output}")
  endif()
  build_and_run(${name} "${CONSUMER_SOURCE_DIR}" kelta main.cpp filesystem_user.cpp jpeg_user.cpp)
  foreach(program IN LISTS ${name}_programs)
    run(readelf -d "${program}")
    if(last_output MATCHES "libassimp")
      message(FATAL_ERROR "${program} links assimp")
    endif()
    if(last_output MATCHES "libopenxr_loader")
      message(FATAL_ERROR "${program} links the OpenXR loader")
    endif()
  endforeach()

  # The assimp component, when it was built: find_package(Kelta COMPONENTS
  # assimp) and pkg-config kelta-assimp.
  if(NOT EXISTS "${libdir}/cmake/Kelta/KeltaAssimpTargets.cmake")
    return()
  endif()
  foreach(f "${prefix}/include/kelta/Kelta_CAssimpLoader.h" "${libdir}/libkelta_assimp.a"
            "${libdir}/pkgconfig/kelta-assimp.pc")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "${name}: the install lacks ${f}")
    endif()
  endforeach()
  build_and_run(${name}-assimp "${CONSUMER_SOURCE_DIR}/../consumer-assimp" kelta-assimp main.cpp)
endfunction()

# consume_openxr(NAME PREFIX LIBDIR): the OpenXR component, when it was
# built: find_package(Kelta COMPONENTS openxr) and pkg-config kelta-openxr;
# and the toolkit's own consumers link no OpenXR loader.
function(consume_openxr name prefix libdir)
  if(NOT EXISTS "${libdir}/cmake/Kelta/KeltaOpenXRTargets.cmake")
    return()
  endif()
  foreach(f "${prefix}/include/kelta/Kelta_CXRSession.h" "${prefix}/include/kelta/Kelta_CXRGrab.h"
            "${libdir}/libkelta_openxr.a" "${libdir}/pkgconfig/kelta-openxr.pc")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "${name}: the install lacks ${f}")
    endif()
  endforeach()
  set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
  run(pkg-config --libs kelta)
  if(last_output MATCHES "-lopenxr")
    message(FATAL_ERROR "${name}: kelta.pc brings the OpenXR loader: ${last_output}")
  endif()
  build_and_run(${name}-openxr "${CONSUMER_SOURCE_DIR}/../consumer-openxr" kelta-openxr main.cpp)
  foreach(program IN LISTS ${name}-openxr_programs)
    run(readelf -d "${program}")
    if(NOT last_output MATCHES "libopenxr_loader")
      message(FATAL_ERROR "${program} does not link the OpenXR loader")
    endif()
  endforeach()
endfunction()

# 1. The build's own configuration, installed into a prefix of our choice.
set(prefix "${WORK_DIR}/prefix")
run("${CMAKE_COMMAND}" --install "${KELTA_BUILD_DIR}" --prefix "${prefix}")
consume(relocated "${prefix}" "${prefix}/lib")
consume_openxr(relocated "${prefix}" "${prefix}/lib")

# 2. An absolute library folder. Only the install rules differ from the
# build's, so the libraries and the tool already built are put where this
# configuration expects its own, instead of being built again.
set(abs_build "${WORK_DIR}/absolute-libdir-build")
set(prefix "${WORK_DIR}/absolute-libdir-prefix")
run("${CMAKE_COMMAND}" -S "${KELTA_SOURCE_DIR}" -B "${abs_build}" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DKELTA_BUILD_TESTS=OFF -DKELTA_BUILD_VIEWER=OFF
    -DKELTA_WITH_ASSIMP=${WITH_ASSIMP} -DKELTA_WITH_OPENXR=${WITH_OPENXR} -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=${prefix}/lib)
foreach(built IN LISTS BUILT_FILES)
  file(RELATIVE_PATH where "${KELTA_BUILD_DIR}" "${built}")
  get_filename_component(folder "${abs_build}/${where}" DIRECTORY)
  file(COPY "${built}" DESTINATION "${folder}")
endforeach()
run("${CMAKE_COMMAND}" --install "${abs_build}")
consume(absolute-libdir "${prefix}" "${prefix}/lib")
consume_openxr(absolute-libdir "${prefix}" "${prefix}/lib")

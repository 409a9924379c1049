# Installs the built toolkit and builds the consumer program against it with
# CMake (find_package(Kelta)) and with pkg-config, runs both and compares
# their output with what the toolkit must print. Twice: installed into a
# prefix chosen at install time (the package finds itself wherever it lies),
# and from a configuration with an absolute library folder, as distributions
# give one (-DCMAKE_INSTALL_LIBDIR=/usr/lib).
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
file(READ "${CONSUMER_SOURCE_DIR}/expected_output.txt" expected)

# consume(NAME PREFIX LIBDIR): checks the install in PREFIX, whose library
# folder is LIBDIR, and builds and runs the consumer against it both ways.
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

  # 1. CMake package.
  set(build "${WORK_DIR}/${name}-cmake-build")
  run("${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE_DIR}" -B "${build}"
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
  run("${CMAKE_COMMAND}" --build "${build}")
  run("${build}/kelta_consumer")
  set(cmake_output "${last_output}")

  # 2. pkg-config. The models layer runs threads, which C libraries before
  # glibc 2.34 keep in a library of their own: the link line must name it.
  set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
  run(pkg-config --cflags --libs kelta)
  string(STRIP "${last_output}" pc_flags)
  if(NOT pc_flags MATCHES "(^| )-pthread( |$)")
    message(FATAL_ERROR "${name}: pkg-config's link line lacks -pthread: ${pc_flags}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run("${CMAKE_CXX_COMPILER}" -std=c++17 ${san} "${CONSUMER_SOURCE_DIR}/main.cpp"
      "${CONSUMER_SOURCE_DIR}/filesystem_user.cpp" -o "${WORK_DIR}/${name}-kelta_consumer_pc" ${pc_flags})
  run("${WORK_DIR}/${name}-kelta_consumer_pc")
  set(pc_output "${last_output}")

  foreach(kind cmake pc)
    if(NOT "${${kind}_output}" STREQUAL "${expected}")
      message(FATAL_ERROR "${name}: the ${kind}-built consumer printed:\n${${kind}_output}\nexpected:\n${expected}")
    endif()
  endforeach()
  message(STATUS "${name}: consumer built with find_package(Kelta) and with pkg-config; both ran")
endfunction()

# 1. The build's own configuration, installed into a prefix of our choice.
set(prefix "${WORK_DIR}/prefix")
run("${CMAKE_COMMAND}" --install "${KELTA_BUILD_DIR}" --prefix "${prefix}")
consume(relocated "${prefix}" "${prefix}/lib")

# 2. An absolute library folder. Only the install rules differ from the
# build's, so the library and the tool already built are put where this
# configuration expects its own, instead of being built again.
set(abs_build "${WORK_DIR}/absolute-libdir-build")
set(abs_prefix "${WORK_DIR}/absolute-libdir-prefix")
run("${CMAKE_COMMAND}" -S "${KELTA_SOURCE_DIR}" -B "${abs_build}" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DKELTA_BUILD_TESTS=OFF -DKELTA_BUILD_VIEWER=OFF
    -DCMAKE_INSTALL_PREFIX=${abs_prefix} -DCMAKE_INSTALL_LIBDIR=${abs_prefix}/lib)
foreach(built IN LISTS BUILT_FILES)
  file(RELATIVE_PATH where "${KELTA_BUILD_DIR}" "${built}")
  get_filename_component(folder "${abs_build}/${where}" DIRECTORY)
  file(COPY "${built}" DESTINATION "${folder}")
endforeach()
run("${CMAKE_COMMAND}" --install "${abs_build}")
consume(absolute-libdir "${abs_prefix}" "${abs_prefix}/lib")

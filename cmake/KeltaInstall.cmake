# Installs the toolkit as an SDK: the library, its public headers with the
# umbrella header Kelta.h, a CMake package (find_package(Kelta) gives
# Kelta::kelta) and a pkg-config file kelta.pc; and each optional component
# that was built (find_package(Kelta COMPONENTS assimp) gives Kelta::assimp,
# pkg-config kelta-assimp; openxr gives Kelta::openxr, kelta-openxr).
include(CMakePackageConfigHelpers)

get_property(kelta_headers GLOBAL PROPERTY KELTA_PUBLIC_HEADERS)
install(FILES "${CMAKE_BINARY_DIR}/include/Kelta.h" ${kelta_headers}
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kelta")

install(TARGETS kelta EXPORT KeltaTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")

set(kelta_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Kelta")
install(EXPORT KeltaTargets NAMESPACE Kelta:: DESTINATION "${kelta_cmake_dir}")
configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/KeltaConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/KeltaConfig.cmake" INSTALL_DESTINATION "${kelta_cmake_dir}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/KeltaConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/KeltaConfig.cmake"
              "${CMAKE_BINARY_DIR}/KeltaConfigVersion.cmake"
              "${CMAKE_SOURCE_DIR}/cmake/FindLib3ds.cmake"
        DESTINATION "${kelta_cmake_dir}")
if(EXISTS "${CMAKE_SOURCE_DIR}/cmake/KeltaResources.cmake")
  install(FILES "${CMAKE_SOURCE_DIR}/cmake/KeltaResources.cmake" DESTINATION "${kelta_cmake_dir}")
endif()

# With the usual relative folders the .pc file finds its prefix relative to
# itself, so the SDK can be installed or moved anywhere (cmake --install
# --prefix ...). An absolute folder (-DCMAKE_INSTALL_LIBDIR=/usr/lib64) ties
# the package to the configured prefix, as it ties CMake's package files:
# the .pc file then names the configured folders.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KELTA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KELTA_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(KELTA_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH to_prefix "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  set(KELTA_PC_PREFIX "\${pcfiledir}/${to_prefix}")
  set(KELTA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(KELTA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/kelta.pc.in" "${CMAKE_BINARY_DIR}/kelta.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/kelta.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# The assimp component: its library and header, its own exported targets
# (read by KeltaConfig.cmake when the component is asked for) and .pc file.
if(TARGET kelta_assimp)
  install(FILES "${CMAKE_SOURCE_DIR}/assimp/Kelta_CAssimpLoader.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kelta")
  install(TARGETS kelta_assimp EXPORT KeltaAssimpTargets
          ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  # The reader process the loader starts (Kelta_CAssimpLoader::ReaderProcess).
  install(TARGETS kelta_model_reader RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/kelta")
  install(EXPORT KeltaAssimpTargets NAMESPACE Kelta:: DESTINATION "${kelta_cmake_dir}")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/kelta-assimp.pc.in" "${CMAKE_BINARY_DIR}/kelta-assimp.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/kelta-assimp.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()

# The OpenXR component, the same way.
if(TARGET kelta_openxr)
  install(FILES "${CMAKE_SOURCE_DIR}/openxr/Kelta_CXRSession.h" "${CMAKE_SOURCE_DIR}/openxr/Kelta_CXRGrab.h"
                "${CMAKE_SOURCE_DIR}/openxr/Kelta_CXRPoses.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kelta")
  install(TARGETS kelta_openxr EXPORT KeltaOpenXRTargets
          ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  install(EXPORT KeltaOpenXRTargets NAMESPACE Kelta:: DESTINATION "${kelta_cmake_dir}")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/kelta-openxr.pc.in" "${CMAKE_BINARY_DIR}/kelta-openxr.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/kelta-openxr.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()

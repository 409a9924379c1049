# Finds lib3ds 1.x (Debian: lib3ds-dev) and defines the imported target Lib3ds::Lib3ds.
find_path(LIB3DS_INCLUDE_DIR NAMES lib3ds/file.h)
find_library(LIB3DS_LIBRARY NAMES 3ds lib3ds)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Lib3ds REQUIRED_VARS LIB3DS_LIBRARY LIB3DS_INCLUDE_DIR)

if(Lib3ds_FOUND AND NOT TARGET Lib3ds::Lib3ds)
  add_library(Lib3ds::Lib3ds UNKNOWN IMPORTED)
  set_target_properties(Lib3ds::Lib3ds PROPERTIES
    IMPORTED_LOCATION "${LIB3DS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LIB3DS_INCLUDE_DIR}")
endif()
mark_as_advanced(LIB3DS_INCLUDE_DIR LIB3DS_LIBRARY)

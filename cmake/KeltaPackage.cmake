# What a Debian user expects of the installed programs, and the .deb that
# `make package` builds (CPack) of the programs and the SDK:
#   - the programs kelta_view, kelta_snapshot and liver_viewer, with the
#     liver models the build generates under share/kelta, where the viewer
#     looks when they are not in its working directory;
#   - their manual pages, made at build time from the README's tables
#     (tools/make-man.py, templates in docs/man/), under share/man/man1;
#   - kelta_view's desktop entry under share/applications, and the MIME types
#     of the model formats it reads that shared-mime-info lacks;
#   - the Debian copyright file and changelog under share/doc/kelta.
# The package's dependencies are those dpkg-shlibdeps finds for the shared
# libraries the programs link.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(kelta_package_dir "${CMAKE_CURRENT_LIST_DIR}/package")
set(kelta_man_dir "${CMAKE_BINARY_DIR}/man")
set(kelta_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/kelta")

# --- Manual pages -------------------------------------------------------------
set(man_sources "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/SNAPSHOT.md")
set(man_programs kelta_snapshot)
if(TARGET liver_viewer)
  list(APPEND man_programs kelta_view liver_viewer)
endif()
set(man_pages "")
foreach(program IN LISTS man_programs)
  set(page "${kelta_man_dir}/${program}.1")
  set(template "${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in")
  add_custom_command(OUTPUT "${page}" "${page}.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${kelta_man_dir}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/make-man.py" --version "${PROJECT_VERSION}"
            --source "${PROJECT_SOURCE_DIR}/README.md" --source "${PROJECT_SOURCE_DIR}/docs/SNAPSHOT.md"
            "${template}" "${page}"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/make-man.py" "${template}" ${man_sources}
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND man_pages "${page}" "${page}.gz")
  install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
set_property(GLOBAL PROPERTY KELTA_MAN_PAGES_DIR "${kelta_man_dir}")

# --- Programs, their data, the desktop entry ---------------------------------------
if(TARGET liver_viewer)
  install(TARGETS liver_viewer RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${KELTA_LIVER_MODELS_DIR}/SomenteParenquima.3ds" "${KELTA_LIVER_MODELS_DIR}/SomenteVeiasLight.3ds"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/kelta")
  install(FILES "${kelta_package_dir}/kelta_view.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${kelta_package_dir}/kelta-mime.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
          RENAME kelta.xml)
endif()

# --- Debian copyright file and changelog ----------------------------------------
# The changelog's newest entry must be this version's, so that a new version
# says what changed.
file(STRINGS "${kelta_package_dir}/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^kelta \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/package/changelog: its first entry is not of version ${PROJECT_VERSION}: ${changelog_head}")
endif()
set(changelog_gz "${CMAKE_BINARY_DIR}/package/changelog.gz")
add_custom_command(OUTPUT "${changelog_gz}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/package"
  COMMAND Python3::Interpreter -c
          "import gzip,sys; open(sys.argv[2],'wb').write(gzip.compress(open(sys.argv[1],'rb').read(),9,mtime=0))"
          "${kelta_package_dir}/changelog" "${changelog_gz}"
  DEPENDS "${kelta_package_dir}/changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS "${changelog_gz}")
install(FILES "${kelta_package_dir}/copyright" "${changelog_gz}" DESTINATION "${kelta_doc_dir}")

# --- The .deb --------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelta)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Kelta developers <kelta@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virtual-reality toolkit and stereo 3D model viewers")
# The long description, in lines of at most 80 columns as Debian wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kelta is a small C++ toolkit for virtual reality and medical visualisation:"
  "a scene graph of named objects with transformations between their frames,"
  "3DS model loading, BMP, TGA and JPEG textures, scene description files and"
  "stereo for head-mounted displays and 3D monitors."
  ""
  "The package holds kelta_view, a stereo viewer of 3DS, OBJ, STL, PLY, OFF,"
  "glTF and Collada models and of scene files; kelta_snapshot, which draws"
  "them offscreen to a picture file; the liver viewer with its models; and the"
  "toolkit's SDK: headers, static libraries, CMake package and pkg-config files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)

# Where `cmake --install` puts KOVA, and the Debian package `cpack -G DEB` makes of it:
#   bin/                                  kova, kovatool
#   ${KOVA_PLUGIN_DIR}/                   the module input plug-in (lib/<triplet>/kova, see CMakeLists.txt)
#   share/man/man1, man5                  the manual pages, compressed
#   share/doc/kova/                       README.md, copyright (machine-readable), changelog.gz
#   share/applications/, share/metainfo/  the desktop entry and the AppStream metainfo
#   share/icons/hicolor/NxN/apps/         the icon at 48, 128 and 256 pixels, drawn by demogen
#   share/mime/packages/                  the MIME type of kova.dat, so file managers open it
set(KOVA_HOMEPAGE "https://kova.example.org/" CACHE STRING "The project's homepage (package and metainfo)")
set(KOVA_APP_ID org.example.kova)
set(kova_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(kova_gen ${PROJECT_BINARY_DIR}/packaging)

foreach(prog kova kovatool)
  # The plug-in host looks beside the program, then through the library path: the run
  # path makes the installed plug-in folder part of it.
  set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KOVA_PLUGIN_DIR}")
  install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(TARGETS in_mt2 LIBRARY DESTINATION ${KOVA_PLUGIN_DIR})

# Compressed as Debian wants them: gzip -9, no name or time stamp inside.
find_program(KOVA_GZIP gzip REQUIRED)
set(kova_generated "")
foreach(page kova.1 kovatool.1 kova-issue.5)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  add_custom_command(OUTPUT ${kova_gen}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kova_gen}
    COMMAND ${KOVA_GZIP} -9nc ${PROJECT_SOURCE_DIR}/doc/man/${page} > ${kova_gen}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/${page})
  install(FILES ${kova_gen}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND kova_generated ${kova_gen}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${kova_gen}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kova_gen}
  COMMAND ${KOVA_GZIP} -9nc ${kova_packaging}/changelog > ${kova_gen}/changelog.gz
  DEPENDS ${kova_packaging}/changelog)
list(APPEND kova_generated ${kova_gen}/changelog.gz)
foreach(size 48 128 256)
  add_custom_command(OUTPUT ${kova_gen}/icons/${size}/${KOVA_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kova_gen}/icons/${size}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:kova_demogen> icon ${size} ${kova_gen}/icons/${size}/${KOVA_APP_ID}.png
    DEPENDS kova_demogen)
  install(FILES ${kova_gen}/icons/${size}/${KOVA_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND kova_generated ${kova_gen}/icons/${size}/${KOVA_APP_ID}.png)
endforeach()
add_custom_target(kova_install_files ALL DEPENDS ${kova_generated})
configure_file(${kova_packaging}/${KOVA_APP_ID}.metainfo.xml.in ${kova_gen}/${KOVA_APP_ID}.metainfo.xml @ONLY)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${kova_packaging}/copyright ${kova_gen}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${kova_packaging}/${KOVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kova_gen}/${KOVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kova_packaging}/${KOVA_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME ${KOVA_APP_ID}.xml)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_NAME kova)
set(CPACK_PACKAGE_VENDOR "The KOVA team")
set(CPACK_PACKAGE_CONTACT "The KOVA team <kova@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader of an electronic magazine")
set(CPACK_PACKAGE_DESCRIPTION "KOVA reads an issue of an electronic magazine: a folder with a data
archive and loose files, opened by its path or in the folder KOVA starts in.
A splash picture shows while the issue loads, then a title picture and a
main menu of topics. Articles are laid out page by page in TrueType fonts
with pictures, links and cross-fades, or shown as text screens; music plays
from the issue's playlist, and leaving shows an outro picture and a
software-rendered 3D scene. Articles can be saved as HTML pages.

kovatool is for the people who make an issue: it packs and lists the data
archive, checks an issue for every problem the reader would meet, renders
article pages, plays the music and exports the issue as a web site.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KOVA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Links open with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# Where `cmake --install` puts KOVA (the programs in bin/, the plug-in in lib/kova/, a manual
# page for each program and the authors' reference kova-issue(5)), and a Debian package made
# with `cpack -G DEB`.
set(KOVA_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/kova)
foreach(prog kova kovatool)
  if(TARGET ${prog})
    # The plug-in host looks beside the program, then through the library path: the run
    # path makes the installed lib/kova/ part of it.
    set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KOVA_PLUGIN_DIR}")
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/doc/man/${prog}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/doc/man/kova-issue.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
if(TARGET in_mt2)
  install(TARGETS in_mt2 LIBRARY DESTINATION ${KOVA_PLUGIN_DIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME kova)
set(CPACK_PACKAGE_VENDOR "The KOVA team")
set(CPACK_PACKAGE_CONTACT "The KOVA team <kova@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader engine of an electronic magazine")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-dejavu-core, xdg-utils")
include(CPack)

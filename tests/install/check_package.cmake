# Makes the Debian package of the build with cpack into OUT and checks it as a distribution would:
# the files a desktop application needs are in it, the desktop entry and the metainfo pass their
# validators without a message, and lintian reports no error and no warning.
if(NOT PLUGIN_DIR)
  message(FATAL_ERROR "PLUGIN_DIR is not set: the test was configured without the plug-in folder")
endif()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND cpack -G DEB -B ${OUT} WORKING_DIRECTORY ${BUILD}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb ${OUT}/kova_*.deb)
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack -G DEB failed (${rc}):\n${out}")
endif()
execute_process(COMMAND ${DPKG_DEB} -c ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
set(app org.example.kova)
foreach(f usr/bin/kova usr/bin/kovatool usr/${PLUGIN_DIR}/in_mt2.so
    usr/share/man/man1/kova.1.gz usr/share/man/man1/kovatool.1.gz usr/share/man/man5/kova-issue.5.gz
    usr/share/doc/kova/copyright usr/share/doc/kova/changelog.gz
    usr/share/applications/${app}.desktop usr/share/metainfo/${app}.metainfo.xml
    usr/share/icons/hicolor/48x48/apps/${app}.png usr/share/icons/hicolor/128x128/apps/${app}.png
    usr/share/icons/hicolor/256x256/apps/${app}.png usr/share/mime/packages/${app}.xml)
  string(REPLACE "." "\\." pattern "${f}")
  if(NOT listing MATCHES " \\./${pattern}\n")
    message(FATAL_ERROR "the package lacks ${f}:\n${listing}")
  endif()
endforeach()
if(listing MATCHES "\\.[1-9]\n")
  message(FATAL_ERROR "the package holds an uncompressed manual page:\n${listing}")
endif()
execute_process(COMMAND ${DPKG_DEB} -f ${deb} Section Depends Recommends OUTPUT_VARIABLE fields)
foreach(want "Section: misc" "Depends: [^\n]*libsdl2-2\\.0-0" "Recommends: xdg-utils")
  if(NOT fields MATCHES "${want}")
    message(FATAL_ERROR "the package's control fields lack ${want}:\n${fields}")
  endif()
endforeach()

# The validators on the files as packaged.
set(tree ${OUT}/tree)
execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${tree} RESULT_VARIABLE rc)
execute_process(COMMAND ${DESKTOP_VALIDATE} ${tree}/usr/share/applications/${app}.desktop
  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT rc EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate (${rc}):\n${said}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --pedantic ${tree}/usr/share/metainfo/${app}.metainfo.xml
  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT rc EQUAL 0 OR NOT said MATCHES "^[^\n]*Validation was successful")
  message(FATAL_ERROR "appstreamcli validate (${rc}):\n${said}")
endif()

# lintian prints one line a tag: "E: ..." errors, "W: ..." warnings; "I:" notes are allowed.
execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE errors)
if(said MATCHES "(^|\n)[EW]: " OR NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian (${rc}):\n${said}${errors}")
endif()
message(STATUS "lintian: no error, no warning\n${said}")

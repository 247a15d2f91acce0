# The fonts folder of the build tree, made at build time from Debian packages (nothing is
# downloaded): ${PROJECT_BINARY_DIR}/fonts, also in the cache as KOVA_FONTS_DIR, made by the
# target kova_fonts. It holds
#   verdana.ttf  verdanab.ttf  verdanai.ttf  verdanaz.ttf   DejaVu Sans regular, bold (fonts-dejavu-core),
#                                                           oblique, bold oblique (fonts-dejavu-extra)
#   cour.ttf                                                DejaVu Sans Mono (fonts-dejavu-core)
#   dos.fnt                                                 cp850-8x14 from console-data (Debian
#                                                           keeps the 8 x 14 console fonts there,
#                                                           not in kbd), by tools/fontconv
# Tests use it as the Windows folder's fonts\ (KOVA_WINDIR = the build tree); the demo issue
# copies from it.
set(KOVA_FONTS_DIR ${PROJECT_BINARY_DIR}/fonts CACHE INTERNAL "TrueType and bitmap fonts for tests and the demo")
set(kova_dejavu_dirs /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu)
find_file(KOVA_DEJAVU_SANS DejaVuSans.ttf PATHS ${kova_dejavu_dirs} NO_DEFAULT_PATH)
find_file(KOVA_DEJAVU_SANS_BOLD DejaVuSans-Bold.ttf PATHS ${kova_dejavu_dirs} NO_DEFAULT_PATH)
find_file(KOVA_DEJAVU_SANS_OBLIQUE DejaVuSans-Oblique.ttf PATHS ${kova_dejavu_dirs} NO_DEFAULT_PATH)
find_file(KOVA_DEJAVU_SANS_BOLD_OBLIQUE DejaVuSans-BoldOblique.ttf PATHS ${kova_dejavu_dirs} NO_DEFAULT_PATH)
find_file(KOVA_DEJAVU_MONO DejaVuSansMono.ttf PATHS ${kova_dejavu_dirs} NO_DEFAULT_PATH)
find_file(KOVA_CONSOLE_FONT cp850-8x14.psf.gz PATHS /usr/share/consolefonts NO_DEFAULT_PATH)
foreach(v KOVA_DEJAVU_SANS KOVA_DEJAVU_SANS_BOLD KOVA_DEJAVU_MONO)
  if(NOT ${v})
    message(FATAL_ERROR "DejaVu fonts not found: install fonts-dejavu-core (scripts/deps.sh run)")
  endif()
endforeach()
foreach(v KOVA_DEJAVU_SANS_OBLIQUE KOVA_DEJAVU_SANS_BOLD_OBLIQUE)
  if(NOT ${v})
    message(FATAL_ERROR "DejaVu Sans Oblique fonts not found: install fonts-dejavu-extra (scripts/deps.sh run)")
  endif()
endforeach()
if(NOT KOVA_CONSOLE_FONT)
  message(FATAL_ERROR "console font cp850-8x14 not found: install console-data (scripts/deps.sh run)")
endif()

set(kova_font_pairs
  verdana.ttf ${KOVA_DEJAVU_SANS}
  verdanab.ttf ${KOVA_DEJAVU_SANS_BOLD}
  verdanai.ttf ${KOVA_DEJAVU_SANS_OBLIQUE}
  verdanaz.ttf ${KOVA_DEJAVU_SANS_BOLD_OBLIQUE}
  cour.ttf ${KOVA_DEJAVU_MONO})
set(kova_font_outputs "")
while(kova_font_pairs)
  list(POP_FRONT kova_font_pairs name source)
  add_custom_command(OUTPUT ${KOVA_FONTS_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KOVA_FONTS_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KOVA_FONTS_DIR}/${name}
    DEPENDS ${source} VERBATIM)
  list(APPEND kova_font_outputs ${KOVA_FONTS_DIR}/${name})
endwhile()
add_custom_command(OUTPUT ${KOVA_FONTS_DIR}/dos.fnt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KOVA_FONTS_DIR}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:kova_fontconv> ${KOVA_CONSOLE_FONT} ${KOVA_FONTS_DIR}/dos.fnt
  DEPENDS kova_fontconv ${KOVA_CONSOLE_FONT} VERBATIM)
list(APPEND kova_font_outputs ${KOVA_FONTS_DIR}/dos.fnt)
add_custom_target(kova_fonts ALL DEPENDS ${kova_font_outputs})

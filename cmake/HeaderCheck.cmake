# kova_header_check: one translation unit per header of src/ that includes it alone, so a header
# that leans on what its includer brought in fails the build. Part of every desktop build.
file(GLOB_RECURSE kova_headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h)
# The browser backend's headers need the Emscripten toolchain.
list(FILTER kova_headers EXCLUDE REGEX "^platform/web/")
set(kova_header_units "")
foreach(header ${kova_headers})
  string(MAKE_C_IDENTIFIER ${header} unit)
  set(file ${PROJECT_BINARY_DIR}/header_check/${unit}.cpp)
  set(content "// Generated: ${header} compiled alone.\n#include \"${header}\"\n")
  if(EXISTS ${file})
    file(READ ${file} old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
  list(APPEND kova_header_units ${file})
endforeach()
add_library(kova_header_check OBJECT ${kova_header_units})
target_compile_options(kova_header_check PRIVATE ${KOVA_LIBRARY_WARNINGS})
target_include_directories(kova_header_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The libraries' usage requirements (definitions, the SDL backend's headers) as their own code sees them.
pkg_check_modules(KOVA_CHECK_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(kova_header_check PRIVATE PkgConfig::KOVA_CHECK_SDL2
  kova_platform kova_platform_sdl kova_base kova_vfs kova_rar kova_config kova_picture kova_display kova_text
  kova_effects kova_ui kova_aua kova_audio kova_graphics3d kova_screens kova_app)

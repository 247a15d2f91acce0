# The `kova` program: every src/app/*.cpp but the report and config libraries, linked
# with whichever subsystem libraries this tree has (each one's KOVA_HAVE_<NAME> is defined).
add_executable(kova ${app_sources})
target_compile_options(kova PRIVATE ${KOVA_WARNINGS})
target_include_directories(kova PRIVATE ${PROJECT_SOURCE_DIR}/src)
foreach(lib screens graphics3d audio aua effects text config report picture display vfs platform)
  if(TARGET kova_${lib})
    target_link_libraries(kova PRIVATE kova_${lib})
    string(TOUPPER ${lib} up)
    target_compile_definitions(kova PRIVATE KOVA_HAVE_${up}=1)
  endif()
endforeach()
target_compile_definitions(kova PRIVATE KOVA_FONTPACK_URL="${KOVA_FONTPACK_URL}")

# The application shell as a library (start-up objects, setup dialog and settings, splash) and
# the `kova` program on top of it, linked with whichever subsystem libraries this tree has
# (each one's KOVA_HAVE_<NAME> is defined).
set(app_library_sources ${app_sources})
list(REMOVE_ITEM app_library_sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
kova_add_library(kova_app SOURCES ${app_library_sources}
  PUBLIC_DEPS kova_screens kova_graphics3d kova_aua kova_audio kova_effects kova_text kova_config
              kova_report kova_picture kova_display kova_vfs kova_platform)
target_compile_definitions(kova_app PRIVATE KOVA_FONTPACK_URL="${KOVA_FONTPACK_URL}")
add_executable(kova ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_compile_options(kova PRIVATE ${KOVA_WARNINGS})
target_include_directories(kova PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(kova PRIVATE KOVA_FONTPACK_URL="${KOVA_FONTPACK_URL}")
target_link_libraries(kova PRIVATE kova_app)

# The reader for the browser (configured by web.sh with emcmake): `kova` as kova.js + kova.wasm,
# and the page's own files beside them. Asyncify lets the screens keep their own loops: each
# pump gives the browser its turn and carries on where it was.
if(KOVA_BUILD_TESTS OR KOVA_BUILD_BENCH OR KOVA_BUILD_FUZZ)
  message(FATAL_ERROR "the browser build has no tests, benchmarks or fuzz targets: "
                      "configure it with -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF")
endif()
# The articles' parser and layout stop by throwing; only they (and libopenmpt) need exceptions.
target_compile_options(kova_aua PRIVATE -fexceptions)
set(web_site_dir ${PROJECT_SOURCE_DIR}/src/platform/web/site)
target_link_options(kova PRIVATE
  -fexceptions
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=['kova_web_yield','kova_web_message_box']"
  -sASYNCIFY_STACK_SIZE=262144
  -sTOTAL_STACK=4194304
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']")
set_target_properties(kova PROPERTIES SUFFIX ".js")
# The page: index.html and its script, copied beside kova.js.
file(GLOB web_site_files CONFIGURE_DEPENDS ${web_site_dir}/*)
foreach(f ${web_site_files})
  get_filename_component(n ${f} NAME)
  configure_file(${f} ${CMAKE_BINARY_DIR}/site/${n} COPYONLY)
endforeach()

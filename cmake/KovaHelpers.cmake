# One place for warnings, language level and sanitizers of every KOVA target.

set(KOVA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# The CI build (test.sh) turns the warnings of the libraries of src/ into errors; a build with
# another compiler than those of Debian 12 may warn where these do not, so it stays off elsewhere.
option(KOVA_WERROR "Treat warnings in the libraries of src/ as errors" OFF)
set(KOVA_LIBRARY_WARNINGS ${KOVA_WARNINGS})
if(KOVA_WERROR)
  list(APPEND KOVA_LIBRARY_WARNINGS -Werror)
endif()

if(KOVA_SANITIZE)
  add_compile_options(-fsanitize=${KOVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${KOVA_SANITIZE})
elseif(NOT EMSCRIPTEN AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  # The hardening Debian builds its packages with: checked string and memory functions, stack
  # protection, read-only relocations bound at start. (WebAssembly keeps return addresses out
  # of the program's memory and has no relocations: the browser build goes without.)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# kova_add_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static subsystem library whose headers are included as "folder/header.h" from src/.
function(kova_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KOVA_LIBRARY_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  # Fuzz builds: coverage for the libraries too, or the fuzzers would only see their own file.
  if(KOVA_BUILD_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# kova_add_test(NAME SOURCES ... DEPS ...)
# A GoogleTest program registered with CTest case by case. Tests run from the
# build tree; KOVA_SOURCE_DIR and KOVA_BINARY_DIR point at the two trees. Another suite's
# support header is included as "suite/header.h".
function(kova_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${KOVA_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    KOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KOVA_PLATFORM=headless")
endfunction()

# kova_add_bench(NAME SOURCES ... DEPS ...)
function(kova_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KOVA_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    KOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY KOVA_BENCHES $<TARGET_FILE:${name}>)
endfunction()

# kova_add_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, corpus in fuzz/corpus/NAME.
function(kova_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KOVA_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY KOVA_FUZZERS ${name})
endfunction()

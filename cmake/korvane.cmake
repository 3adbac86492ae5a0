# Shared build rules: warnings, sanitizers and the test helper.

add_library(korvane_warnings INTERFACE)
target_compile_options(korvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)

if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every test links the libraries statically; compressed debug sections keep a build folder
# of some hundred test programs within a few gigabytes.
add_link_options("$<$<CONFIG:Debug>:-Wl,--compress-debug-sections=zlib>")
# Thin archives point at the objects instead of copying them: the static libraries would
# otherwise hold a second copy of every object in the build folder.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# korvane_test(NAME <name> SOURCES <files...> LIBS <targets...> LABELS <unit|peer|ui>... [TIMEOUT s]
#              [PROCESSORS n] [RESOURCE_LOCK <names...>])
# One executable per concern, registered with CTest as a single test so that
# fixtures such as a real sshd are started once per binary. PROCESSORS is what a heavy test
# keeps busy (peers, transfers, a program under test), so that a parallel run leaves it room;
# RESOURCE_LOCK names what it holds that another test must not hold at the same time.
function(korvane_test)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT;PROCESSORS" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} korvane_testsupport GTest::gtest GTest::gmock korvane_warnings)
  if("ui" IN_LIST T_LABELS)
    target_link_libraries(${T_NAME} PRIVATE korvane_qt_test_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVANE_BINARY_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
  if(T_PROCESSORS)
    set_tests_properties(${T_NAME} PROPERTIES PROCESSORS ${T_PROCESSORS})
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# The fuzz build (KORVANE_FUZZ=ON, clang with libFuzzer): every library is built with coverage
# instrumentation so that the targets below can steer by it; scripts/fuzz.sh configures one.
if(KORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVANE_FUZZ needs clang with libFuzzer (e.g. -DCMAKE_CXX_COMPILER=clang++-16)")
  endif()
  # libstdc++ 12 offers std::expected only when __cpp_concepts says 202002; clang 16 implements
  # what that guards but still reports 201907.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts;-D__cpp_concepts=202002L>")
  # Asio 1.22 looks for clang's old coroutines TS; clang 16 has the standard ones it uses with g++.
  add_compile_definitions(ASIO_HAS_CO_AWAIT=1)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(korvane_fuzz)
endif()

# korvane_fuzz(NAME <name> SOURCES <files...> LIBS <targets...> [SEEDS <dirs...>] [MAX_LEN n])
# A libFuzzer binary fuzz/<name>/<name> and its smoke run, the test <name>_smoke (label fuzz).
# The generated fuzz/<name>/run.sh SECONDS [libFuzzer flags...] runs it with its seeds and
# keeps what it finds in fuzz/<name>/corpus; a crash is written beside it. A *.dict file
# next to the first source is its dictionary. Paths are relative to the top of the tree.
function(korvane_fuzz)
  if(NOT KORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;MAX_LEN" "SOURCES;LIBS;SEEDS" ${ARGN})
  list(TRANSFORM F_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} korvane_warnings)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(FUZZ_WORK ${PROJECT_BINARY_DIR}/fuzz/${F_NAME})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FUZZ_WORK})
  add_dependencies(korvane_fuzz ${F_NAME})

  set(FUZZ_SEEDS "")
  foreach(dir ${F_SEEDS})
    string(APPEND FUZZ_SEEDS " \"${PROJECT_SOURCE_DIR}/${dir}\"")
  endforeach()
  list(GET F_SOURCES 0 first)
  get_filename_component(source_dir ${first} DIRECTORY)
  file(GLOB dicts ${source_dir}/*.dict)
  set(FUZZ_DICT "")
  if(dicts)
    list(GET dicts 0 dict)
    set(FUZZ_DICT "-dict=\"${dict}\"")
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  set(FUZZ_BINARY $<TARGET_FILE:${F_NAME}>)
  set(FUZZ_MAX_LEN ${F_MAX_LEN})
  set(FUZZ_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/lsan.supp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fuzz_run.sh.in ${FUZZ_WORK}/run.sh.in @ONLY)
  file(GENERATE OUTPUT ${FUZZ_WORK}/run.sh INPUT ${FUZZ_WORK}/run.sh.in
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_test(NAME ${F_NAME}_smoke COMMAND ${FUZZ_WORK}/run.sh 20)
  set_tests_properties(${F_NAME}_smoke PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()


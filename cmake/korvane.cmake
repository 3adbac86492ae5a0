# Shared build rules: warnings, sanitizers and the test helper.

# Our own targets link korvane_warnings (programs, libraries) or korvane_test_warnings (test
# programs); vendored code in vendor/ keeps its own flags.
option(KORVANE_WERROR "Warnings are errors in our own targets" OFF)
set(KORVANE_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  # Designated initializers name what they set and leave every other member at its default.
  -Wno-missing-field-initializers
  # GCC takes a unity unit's sources for headers, so a class's state defined in its source that
  # holds the source's own helper types is flagged, and GCC 12 flags its coroutine frames too.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
# GCC 12's libstdc++ builds `"text" + std::string` as an insert at the front whose memcpy its
# optimiser takes for an overlapping one (GCC bug 105329, mended in GCC 13): off for GCC 12 only.
list(APPEND KORVANE_WARNING_FLAGS
  "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>")
if(KORVANE_WERROR)
  list(APPEND KORVANE_WARNING_FLAGS -Werror)
endif()
add_library(korvane_warnings INTERFACE)
# An else that binds to the nearer if has turned a "clear" into a "keep" before.
target_compile_options(korvane_warnings INTERFACE ${KORVANE_WARNING_FLAGS} -Werror=dangling-else)
# Test programs keep it a warning unless KORVANE_WERROR is on: a gtest assertion under an
# unbraced if trips it, though the assertion expands to a form that binds no else.
add_library(korvane_test_warnings INTERFACE)
target_compile_options(korvane_test_warnings INTERFACE ${KORVANE_WARNING_FLAGS})

if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Debug sections stay uncompressed: compressing them took a third of every link, and with line
# tables only (-g1) and shared libraries (scripts/build.sh) the test build stays near five
# gigabytes.
# (zstd would be quicker, but GCC 12's sanitizers then report no file and line.)
# A sanitizer build holds a pointer fix-up for every check site's record, some hundred
# thousand in a test program; packed (DT_RELR, read by glibc 2.36 on) they take kilobytes
# of the program instead of tens of megabytes of .rela.dyn.
if(KORVANE_SANITIZE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" KORVANE_PACK_RELOCS)
  if(KORVANE_PACK_RELOCS)
    add_link_options(-Wl,-z,pack-relative-relocs)
  endif()
endif()
# Thin archives point at the objects instead of copying them: the static libraries would
# otherwise hold a second copy of every object in the build folder.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# A Qt target's moc step would otherwise wait for every library it links to be built, and
# every unit of the target for the moc step: the moc reads no header that a build step writes.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# korvane_test(NAME <name> SOURCES <files...> LIBS <targets...> LABELS <unit|peer|ui>... [TIMEOUT s]
#              [PROCESSORS n] [RESOURCE_LOCK <names...>] [GROUP <program>] [DEPENDS <targets...>]
#              [COMPILE_OPTIONS <options...>] [SCREEN <width>x<height>])
# A CTest test <name> that runs the tests defined in SOURCES, in a process of its own, so
# that fixtures such as a real sshd are started once per test and tests run in parallel.
# Without GROUP the sources make an executable <name> of their own; with GROUP they join
# the executable <program>, shared by every test of the group, which CTest runs once per
# test with --korvane_sources (testsupport/test_selection.h): each sanitizer program costs
# a link and its own code's checks, so a folder keeps one.
# PROCESSORS is what a heavy test keeps busy (peers, transfers, a program under test), so
# that a parallel run leaves it room; RESOURCE_LOCK names what it holds that another test
# must not hold at the same time. DEPENDS: programs the tests start. SCREEN: a ui test's
# offscreen screen has that size instead of the platform's 800x800; the same SOURCES may be
# named again under another NAME and SCREEN.
function(korvane_test)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT;PROCESSORS;GROUP;SCREEN" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;DEPENDS;COMPILE_OPTIONS" ${ARGN})
  set(ui FALSE)
  if("ui" IN_LIST T_LABELS)
    set(ui TRUE)
  endif()
  set(exe ${T_NAME})
  if(T_GROUP)
    set(exe ${T_GROUP})
  endif()
  if(NOT TARGET ${exe})
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE korvane_testsupport GTest::gtest GTest::gmock korvane_test_warnings)
    if(ui)
      target_link_libraries(${exe} PRIVATE korvane_qt_test_main)
    else()
      target_link_libraries(${exe} PRIVATE korvane_test_main)
    endif()
    set_target_properties(${exe} PROPERTIES KORVANE_TEST TRUE KORVANE_TEST_UI ${ui})
  else()
    get_target_property(group_ui ${exe} KORVANE_TEST_UI)
    if(NOT group_ui STREQUAL ui)
      message(FATAL_ERROR "korvane_test(${T_NAME}): the group ${exe} holds only ${group_ui}=ui tests (the main differs)")
    endif()
  endif()
  target_sources(${exe} PRIVATE ${T_SOURCES})
  target_link_libraries(${exe} PRIVATE ${T_LIBS})
  if(T_COMPILE_OPTIONS)
    target_compile_options(${exe} PRIVATE ${T_COMPILE_OPTIONS})
  endif()
  # The programs a test starts are needed by its link, not by its units: add_dependencies
  # would hold every unit of the program back until they are linked.
  foreach(program IN LISTS T_DEPENDS)
    set_property(TARGET ${exe} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${program}>)
  endforeach()
  if(T_GROUP)
    set(selected "")
    foreach(source IN LISTS T_SOURCES)
      if(source MATCHES "\\.cpp$")
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
        list(APPEND selected ${path})
      endif()
    endforeach()
    list(JOIN selected "," selected)
    add_test(NAME ${T_NAME} COMMAND ${exe} --korvane_sources=${selected})
  else()
    add_test(NAME ${T_NAME} COMMAND ${exe})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(platform offscreen)
  if(T_SCREEN)
    if(NOT T_SCREEN MATCHES "^([0-9]+)x([0-9]+)$")
      message(FATAL_ERROR "korvane_test(${T_NAME}): SCREEN is <width>x<height>, not ${T_SCREEN}")
    endif()
    set(screen_file ${PROJECT_BINARY_DIR}/test_screens/${T_SCREEN}.json)
    file(CONFIGURE OUTPUT ${screen_file} CONTENT "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": ${CMAKE_MATCH_1}, \"height\": ${CMAKE_MATCH_2}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
    set(platform "offscreen:configfile=${screen_file}")
  endif()
  # intercept_tls_get_addr=0: this libsanitizer guesses the bounds of a dlopened library's
  # thread-local block (a Qt plugin's) from the bytes before it, and where the guess is
  # wrong the leak check at exit scans a wild range and dies ("Tracer caught signal 11"),
  # at random with the heap's layout.
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KORVANE_TEST_TIMEOUT=${T_TIMEOUT};QT_QPA_PLATFORM=${platform};KORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVANE_BINARY_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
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

# Precompiled headers (cmake/pch/): the standard library, Asio and JSON for the libraries,
# Qt for the UI, GoogleTest for the tests. GCC takes a precompiled header only when the flags
# that shape it match (-fPIC against -fPIE, the macros it reads), so there is one per kind
# of target, built once by its own small target and reused by every target of that kind.
# korvane_precompile() runs after every folder is added and picks each target's kind from
# what it links; a target that fits none (it does not link korvane_base, whose definitions
# shape Asio) keeps reading its headers.
# Qt's lower-case keywords are macros that break any header naming a member emit, signals or slots;
# the code writes Q_EMIT, Q_SIGNALS and Q_SLOTS, so include order never matters.
add_compile_definitions(QT_NO_KEYWORDS)

option(KORVANE_PCH "Precompiled headers for the heavy common headers (GCC)" OFF)
if(KORVANE_PCH AND (NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR KORVANE_FUZZ))
  set(KORVANE_PCH OFF)
endif()
if(KORVANE_PCH)
  # -pthread (which defines _REENTRANT) comes with Qt's threads but not with every library's:
  # every unit gets it, so that one precompiled header serves both.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)
endif()
if(KORVANE_PCH AND CMAKE_CXX_COMPILER_LAUNCHER)
  # ccache takes a precompiled header for what it is only if it sees it in the preprocessed
  # unit (it also needs sloppiness=pch_defines,time_macros; scripts/build.sh sets it).
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
endif()

# Appends to `out` the targets whose usage requirements `target` compiles with.
function(korvane_usage_closure target out)
  set(seen ${${out}})
  set(queue ${target})
  set(first TRUE)
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    set(deps "")
    if(first AND NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} LINK_LIBRARIES)
    else()
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    endif()
    set(first FALSE)
    foreach(dep IN LISTS deps)
      # $<LINK_ONLY:...> and other expressions carry no compile requirements we need to follow.
      if(dep MATCHES "^\\$<" OR dep STREQUAL "deps-NOTFOUND")
        continue()
      endif()
      list(APPEND queue ${dep})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(korvane_pch_owner name type header)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/pch/owner.cpp)
  else()
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/owner.cpp)
  endif()
  # korvane_base itself reuses a precompiled header: its owner takes the library's usage
  # requirements without linking it, a cycle that shared libraries refuse.
  set(links ${ARGN})
  if(NOT type STREQUAL "EXECUTABLE" AND korvane_base IN_LIST links)
    list(REMOVE_ITEM links korvane_base)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:korvane_base,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:korvane_base,INTERFACE_COMPILE_DEFINITIONS>)
  endif()
  target_link_libraries(${name} PRIVATE ${links} korvane_warnings)
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${header}>")
  set_target_properties(${name} PROPERTIES KORVANE_PCH_OWNER TRUE)
endfunction()

# Every C++ target below `dir`.
function(korvane_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    korvane_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(korvane_precompile)
  if(NOT KORVANE_PCH)
    return()
  endif()
  find_package(Qt6 COMPONENTS Core Gui Widgets)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(GTest)
  korvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  korvane_pch_owner(korvane_pch_core STATIC_LIBRARY core.h korvane_base nlohmann_json::nlohmann_json)
  if(TARGET GTest::gtest)
    korvane_pch_owner(korvane_pch_test EXECUTABLE test.h korvane_base nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
  endif()
  if(TARGET Qt6::Widgets)
    korvane_pch_owner(korvane_pch_qt STATIC_LIBRARY qt.h korvane_base nlohmann_json::nlohmann_json Qt6::Core Qt6::Gui Qt6::Widgets)
    target_compile_definitions(korvane_pch_qt PRIVATE QT_NO_EMIT)
    if(TARGET GTest::gtest)
      korvane_pch_owner(korvane_pch_qt_test EXECUTABLE qt_test.h korvane_base nlohmann_json::nlohmann_json
                        Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest GTest::gmock)
      target_compile_definitions(korvane_pch_qt_test PRIVATE QT_NO_EMIT)
    endif()
  endif()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(opt_out ${t} KORVANE_NO_PCH)
    if(opt_out)
      continue()
    endif()
    set(closure "")
    korvane_usage_closure(${t} closure)
    if(NOT korvane_base IN_LIST closure)
      continue()
    endif()
    set(qt FALSE)
    if(Qt6::Core IN_LIST closure)
      set(qt TRUE)
    endif()
    if(type STREQUAL "EXECUTABLE")
      # Only test programs: a helper program beside them may name its own `testing` namespace.
      get_target_property(test ${t} KORVANE_TEST)
      if(NOT test)
        continue()
      endif()
      set(owner korvane_pch_test)
      if(qt)
        set(owner korvane_pch_qt_test)
      endif()
    else()
      set(owner korvane_pch_core)
      if(qt)
        set(owner korvane_pch_qt)
      endif()
    endif()
    if(TARGET ${owner})
      target_precompile_headers(${t} REUSE_FROM ${owner})
    endif()
  endforeach()
endfunction()

# Programs and libraries compile their sources a few to a unit: each source would otherwise
# parse Qt, Asio, GoogleTest and our heavy headers again, which costs more than its own code.
# The units include the sources by their path from the top of the tree (not CMake's absolute
# one), so that the compiler cache serves them to another checkout too. A source that clashes
# with its neighbours (helpers of the same name in anonymous namespaces), or whose own code
# takes most of its time (the coroutine-heavy transfer engine, better spread over the cores),
# sets the source property SKIP_UNITY_BUILD_INCLUSION; one with a Qt object of its own keeps
# its own unit for the moc. A build folder for editing one library may set the batch to 0.
set(KORVANE_UNITY_BATCH 6 CACHE STRING "Sources per unit in the test programs and libraries (0: one each)")

function(korvane_unity_target t)
  get_target_property(dir ${t} SOURCE_DIR)
  get_target_property(bin ${t} BINARY_DIR)
  get_target_property(sources ${t} SOURCES)
  set(batch "")
  set(count 0)
  set(index 0)
  set(included "")
  list(LENGTH sources left)
  foreach(source IN LISTS sources)
    math(EXPR left "${left} - 1")
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    # Generated sources (tables, catalogs) do not exist yet and stay units of their own.
    if(path MATCHES "\\.cpp$" AND EXISTS ${path})
      get_source_file_property(skip ${path} TARGET_DIRECTORY ${t} SKIP_UNITY_BUILD_INCLUSION)
      file(STRINGS ${path} moc REGEX "Q_OBJECT|\\.moc\"")
      # Two tests of a group may list the same helper source.
      if(NOT skip AND NOT moc AND NOT path IN_LIST included)
        list(APPEND included ${path})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
        string(APPEND batch "#include \"${relative}\"\n")
        set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES HEADER_FILE_ONLY ON)
        math(EXPR count "${count} + 1")
      endif()
    endif()
    if(count GREATER 0 AND (count EQUAL KORVANE_UNITY_BATCH OR left EQUAL 0))
      set(unit ${bin}/CMakeFiles/${t}.dir/unity/${t}_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${batch}")
      target_sources(${t} PRIVATE ${unit})
      set_source_files_properties(${unit} TARGET_DIRECTORY ${t} PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
endfunction()

function(korvane_unity)
  if(NOT KORVANE_UNITY_BATCH)
    return()
  endif()
  korvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(test ${t} KORVANE_TEST)
    get_target_property(dir ${t} SOURCE_DIR)
    if(test OR (type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$" AND NOT dir MATCHES "/vendor/"))
      korvane_unity_target(${t})
    endif()
  endforeach()
endfunction()

# korvane_qt_free(<target>...) marks libraries of src/ that must not include Qt; the
# layering test checks their sources (cmake/check_layers.py).
function(korvane_qt_free)
  foreach(target ${ARGN})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(files ${target} SOURCES)
    foreach(file ${files})
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${dir} NORMALIZE)
      set_property(GLOBAL APPEND PROPERTY KORVANE_QT_FREE_SOURCES ${file})
    endforeach()
  endforeach()
endfunction()

# A target's own files as absolute paths, generator expressions left out; empty for a
# target without sources.
function(korvane_absolute_sources target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(files ${target} SOURCES)
  set(absolute "")
  if(files)
    foreach(file IN LISTS files)
      if(NOT file MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${dir} NORMALIZE)
        list(APPEND absolute ${file})
      endif()
    endforeach()
  endif()
  set(${out} "${absolute}" PARENT_SCOPE)
endfunction()

# The layering test over the whole tree, and its own test over planted trees.
function(korvane_layering_tests)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_property(files GLOBAL PROPERTY KORVANE_QT_FREE_SOURCES)
  list(JOIN files "\n" listing)
  file(WRITE ${PROJECT_BINARY_DIR}/qt_free_sources.txt "${listing}\n")
  # The link graph of our libraries, one "target: dep;dep" a line, for the check of cycles.
  korvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(graph "")
  set(owned "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT t MATCHES "^korvane_" OR NOT type MATCHES "_LIBRARY$")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${t} LINK_LIBRARIES)
    endif()
    set(ours "")
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^korvane_" AND NOT dep MATCHES "^korvane_(test_)?warnings$")
        list(APPEND ours ${dep})
      endif()
    endforeach()
    string(APPEND graph "${t}: ${ours}\n")
    # Each library's own files, for the checks that a header is reached only by what links it
    # and that no product library lists a test's file.
    korvane_absolute_sources(${t} absolute)
    if(absolute)
      string(APPEND owned "${t}: ${absolute}\n")
    endif()
  endforeach()
  # Every target's own files, each line marked "test" for a program or library built only for
  # the tests, "product" otherwise, for the check that a file only the tests build lives where
  # the tests' files do.
  set(listed "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$" OR dir MATCHES "/vendor/")
      continue()
    endif()
    get_target_property(test ${t} KORVANE_TEST)
    get_target_property(helper ${t} KORVANE_TEST_HELPER)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links MATCHES "(^|;)(korvane_testsupport[a-z0-9_]*|korvane_[a-z0-9_]+_testing|GTest::[a-z]+)(;|$)")
      set(helper TRUE)
    endif()
    set(kind product)
    if(test OR helper OR t MATCHES "^korvane_(testsupport(_[a-z0-9_]+)?|([a-z0-9_]+_)?test_main|[a-z0-9_]+_testing)$")
      set(kind test)
    endif()
    korvane_absolute_sources(${t} absolute)
    if(absolute)
      string(APPEND listed "${kind} ${t}: ${absolute}\n")
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/all_sources.txt "${listed}")
  file(WRITE ${PROJECT_BINARY_DIR}/target_graph.txt "${graph}")
  file(WRITE ${PROJECT_BINARY_DIR}/target_sources.txt "${owned}")
  add_test(NAME layering_test COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_layers.py
           ${PROJECT_SOURCE_DIR} --qt-free ${PROJECT_BINARY_DIR}/qt_free_sources.txt
           --targets ${PROJECT_BINARY_DIR}/target_graph.txt --sources ${PROJECT_BINARY_DIR}/target_sources.txt
           --programs ${PROJECT_BINARY_DIR}/all_sources.txt)
  add_test(NAME layering_check_test COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_layers_test.py)
  set_tests_properties(layering_test layering_check_test PROPERTIES LABELS unit TIMEOUT 60)
  # The program's functions that only tests call, or nothing: read from the built objects,
  # so it runs once everything is built, as every test does.
  add_test(NAME program_functions_test COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_program_functions.py
           ${PROJECT_BINARY_DIR} --known ${PROJECT_SOURCE_DIR}/cmake/program_functions_known.txt)
  add_test(NAME program_functions_check_test COMMAND Python3::Interpreter
           ${PROJECT_SOURCE_DIR}/cmake/check_program_functions_test.py)
  set_tests_properties(program_functions_test PROPERTIES LABELS unit TIMEOUT 900)
  set_tests_properties(program_functions_check_test PROPERTIES LABELS unit TIMEOUT 60)
endfunction()

# The test programs' sources, one "program: file;file" a line, and the check that no program
# gives one suite name two fixtures (cmake/check_suites.py): GoogleTest refuses that only when
# the whole program runs, which a test of one source never does. It runs here, before any
# build, so that the clash stops the build at once; the test suites_test checks it again
# for sources changed since. Called before korvane_unity, which adds its batches.
function(korvane_suites_check)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  korvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(programs "")
  foreach(t IN LISTS targets)
    get_target_property(test ${t} KORVANE_TEST)
    if(NOT test)
      continue()
    endif()
    korvane_absolute_sources(${t} absolute)
    string(APPEND programs "${t}: ${absolute}\n")
  endforeach()
  set(listing ${PROJECT_BINARY_DIR}/test_programs.txt)
  file(WRITE ${listing} "${programs}")
  set(check ${PROJECT_SOURCE_DIR}/cmake/check_suites.py)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${check})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${check} ${PROJECT_SOURCE_DIR} --programs ${listing}
                  RESULT_VARIABLE clash OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(clash)
    message(FATAL_ERROR "${said}")
  endif()
  add_test(NAME suites_test COMMAND Python3::Interpreter ${check} ${PROJECT_SOURCE_DIR} --programs ${listing})
  add_test(NAME suites_check_test COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_suites_test.py)
  set_tests_properties(suites_test suites_check_test PROPERTIES LABELS unit TIMEOUT 60)
endfunction()

# Build folders configured before the desktop files' output was renamed hold a folder "data"
# beside the program, which it takes for a portable copy's. One holding only CMake's files
# goes; one holding anything else is the user's and stays, with a word on where it belongs.
function(korvane_drop_stale_data_folder)
  set(stale "${CMAKE_BINARY_DIR}/data")
  if(NOT IS_DIRECTORY "${stale}")
    return()
  endif()
  file(GLOB entries RELATIVE "${stale}" "${stale}/*" "${stale}/.*")
  list(REMOVE_ITEM entries CMakeFiles cmake_install.cmake CTestTestfile.cmake Makefile)
  if(entries)
    message(WARNING "${stale} holds Korvane's data from an earlier build (${entries}); the program in this "
                    "folder keeps using it as a portable copy's. Move it to $XDG_DATA_HOME/korvane "
                    "(~/.local/share/korvane) and remove the folder to use the user's data folder.")
  else()
    file(REMOVE_RECURSE "${stale}")
  endif()
endfunction()

# korvane_gcc12_quiet(<warning> <sources...>): GCC 12's optimiser reports <warning> in the
# libstdc++ code these sources inline (a variant or optional copied with its unused storage,
# a vector that grows from empty), on paths the library's own invariants exclude. Quiet for
# those sources and GCC 12 only; call it from the folder that lists the sources.
function(korvane_gcc12_quiet warning)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
    "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-${warning}>")
endfunction()

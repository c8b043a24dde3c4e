# What every test of a sanitizer build runs with (and the programs it starts inherit): the
# suppressions for reports from inside outside libraries, kept in cmake/lsan.supp and cmake/tsan.supp.
# In the address-sanitizer build the leak check does not follow __tls_get_addr: at exit it would scan
# the thread-local blocks of the libraries opened at run time (adapters, plug-ins) from records that
# it sometimes holds with nonsense bounds, and its tracer then dies on a segmentation fault, failing a
# test that passed. No allocation is held only from those blocks (the suite finds no leak without
# them); every thread's stack and static thread-local block are still scanned.
# Sanitizer builds run slower: the tests' time limits (common/testtime), CTest's time-outs and
# QtTest's limit on one test function (300 s) grow by VELMO_TEST_TIME_SCALE there.
set(VELMO_SANITIZER_ENV "")
set(VELMO_TEST_TIME_SCALE 1)
if(VELMO_ASAN)
  set(VELMO_TEST_TIME_SCALE 3)
elseif(VELMO_TSAN)
  set(VELMO_TEST_TIME_SCALE 5)
endif()
math(EXPR qtest_function_ms "300000 * ${VELMO_TEST_TIME_SCALE}")
if(VELMO_ASAN)
  set(VELMO_SANITIZER_ENV LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0
      ASAN_OPTIONS=intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 VELMO_TEST_TIME_SCALE=${VELMO_TEST_TIME_SCALE} QTEST_FUNCTION_TIMEOUT=${qtest_function_ms})
elseif(VELMO_TSAN)
  set(VELMO_SANITIZER_ENV TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp:print_suppressions=0
      VELMO_TEST_TIME_SCALE=${VELMO_TEST_TIME_SCALE} QTEST_FUNCTION_TIMEOUT=${qtest_function_ms})
endif()
# A sanitizer's report anywhere in a test's output fails the test in the sanitizer builds, also one
# printed by a program the test started (which shares the test's standard error, or whose output the
# test shows through common/sanitizerreport) and one after which the process still ends with 0.
set(VELMO_SANITIZER_REPORTS "WARNING: ThreadSanitizer;ERROR: AddressSanitizer;ERROR: LeakSanitizer;runtime error:")

# velmo_add_test(NAME name LABELS l1 [l2...] SOURCES s1 [s2...] LIBS lib1 [...]
#                [GTEST] [QTEST] [XVFB] [ENV VAR=value ...] [TIMEOUT seconds])
# Builds one test executable and registers it with CTest.
#  - GTEST links GoogleTest/GoogleMock with a main.
#  - QTEST links QtTest and runs under the offscreen platform.
#  - XVFB runs the test under a private X server (xvfb-run -a), for whole-client tests whose
#    windows are captured from the screen.
function(velmo_add_test)
  cmake_parse_arguments(T "GTEST;QTEST;XVFB" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Threads::Threads)
  velmo_fast_test_link(${T_NAME})
  velmo_debug_test_build(${T_NAME})
  # Whether the test has anything for moc is decided once every CMakeLists.txt has added its sources.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL velmo_automoc_when_needed [[${T_NAME}]])")
  if(T_GTEST)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  if(T_QTEST)
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test)
    list(APPEND T_ENV QT_QPA_PLATFORM=offscreen)
  endif()
  if(T_XVFB)
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-noreset -screen 0 1280x800x24" $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  velmo_test_properties(NAME ${T_NAME} LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT} ENV ${T_ENV})
endfunction()

# velmo_fast_test_link(target): test programs are linked with lld where it is installed (one thread,
# as the build's jobs share the machine); it links them about three times faster than the default
# linker. The programs that ship keep the default linker.
# Outside the sanitizer builds (whose reports are symbolised from it) a test program is linked
# without debug sections: some two hundred test programs each carry a copy of the client's, about
# 50 MB apiece, which would make the build tree three times as large. The libraries and the programs
# that ship keep theirs; VELMO_TEST_DEBUG_INFO=ON keeps them in the test programs too.
find_program(VELMO_LLD ld.lld)
option(VELMO_TEST_DEBUG_INFO "Keep debug sections in the test programs" OFF)
function(velmo_fast_test_link target)
  if(VELMO_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -fuse-ld=lld LINKER:--threads=1)
  endif()
  if(NOT VELMO_TEST_DEBUG_INFO AND NOT VELMO_ASAN AND NOT VELMO_TSAN AND NOT VELMO_FUZZ)
    target_link_options(${target} PRIVATE LINKER:--strip-debug)
  endif()
endfunction()

# velmo_debug_test_build(target): a test program's own sources are compiled for debugging (-Og)
# in the optimised build types; the code they test comes from its libraries, built as they ship.
# Most of a test source's compile time goes to optimising the many small functions the test
# macros expand to, and -Og takes less than half of -O2's.
function(velmo_debug_test_build target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# velmo_automoc_when_needed(target): turns automoc off for a target none of whose sources (nor the
# headers automoc pairs with them, nor the sources its libraries bring) declares anything for moc or
# includes a moc output; such a target would otherwise still get an automoc step and an empty
# mocs_compilation.cpp to compile. Anything it cannot read (a generated or generator-expression
# source) keeps automoc on.
function(velmo_automoc_when_needed target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  # Sources that linked libraries bring (INTERFACE_SOURCES), through every level of linking.
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen "")
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(extra ${lib} INTERFACE_SOURCES)
    if(extra)
      list(APPEND sources ${extra})
    endif()
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  set(files "")
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<")
      return()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
    get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
    if(generated OR NOT EXISTS ${path})
      return()
    endif()
    list(APPEND files ${path})
    if(path MATCHES "\\.(c|cc|cpp|cxx|C|c\\+\\+|mm)$")
      get_filename_component(stem ${path} NAME_WLE)
      get_filename_component(folder ${path} DIRECTORY)
      foreach(ext h hh h++ hm hpp hxx in txx)
        foreach(pair ${folder}/${stem}.${ext} ${folder}/${stem}_p.${ext})
          if(EXISTS ${pair})
            list(APPEND files ${pair})
          endif()
        endforeach()
      endforeach()
    endif()
  endforeach()
  foreach(file IN LISTS files)
    file(STRINGS ${file} hits REGEX
         "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#[ \t]*include[ \t]*[\"<][^\">]*(\\.moc|moc_[^\">]*)[\">]")
    if(hits)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# velmo_test_properties(NAME test LABELS l1 [l2...] [ENV VAR=value ...] [TIMEOUT seconds])
# What every test that runs a program of ours carries, also one registered with add_test() for its
# own command line: its labels and environment, its time-out (300 s unless given) grown by
# VELMO_TEST_TIME_SCALE, and in the sanitizer builds their environment (the suppressions) and the
# check that fails the test on a sanitizer report in its output.
function(velmo_test_properties)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;ENV" ${ARGN})
  list(APPEND T_ENV ${VELMO_SANITIZER_ENV})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VELMO_TEST_TIME_SCALE}")
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(VELMO_SANITIZER_ENV)
    set_tests_properties(${T_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${VELMO_SANITIZER_REPORTS}")
  endif()
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()

# velmo_add_fuzzer(NAME name SOURCES ... LIBS ... [CORPUS dir | EXPECT_CRASH pattern...] [LABELS ...])
# Builds a libFuzzer target when VELMO_FUZZ is on (the libraries it links are instrumented by the
# fuzz build's compile options). With CORPUS it runs briefly on that corpus as a test labelled
# "fuzz" of the fuzz build, whose final coverage line goes to fuzz-coverage/<name>.txt in the build
# folder. EXPECT_CRASH instead makes a test that passes only when the fuzzer finds a crash whose
# report matches every pattern given, starting from an empty corpus each time.
function(velmo_add_fuzzer)
  if(NOT VELMO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS;LABELS;EXPECT_CRASH" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(NOT TARGET velmo_fuzzers)
    add_custom_target(velmo_fuzzers)
  endif()
  add_dependencies(velmo_fuzzers ${F_NAME})
  set(run ${PROJECT_SOURCE_DIR}/cmake/run-fuzzer.sh)
  if(F_EXPECT_CRASH)
    add_test(NAME ${F_NAME} COMMAND ${run} --expect-crash ${F_EXPECT_CRASH} -- $<TARGET_FILE:${F_NAME}>
             -max_total_time=120 -seed=1)
    set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz;${F_LABELS}" TIMEOUT 300)
  elseif(F_CORPUS)
    # New inputs go to a scratch folder in the build tree; the checked-in corpus is only read.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
    file(MAKE_DIRECTORY ${scratch})
    add_test(NAME ${F_NAME} COMMAND ${run} --coverage ${CMAKE_BINARY_DIR}/fuzz-coverage/${F_NAME}.txt --
             $<TARGET_FILE:${F_NAME}> -max_total_time=${VELMO_FUZZ_SECONDS} ${scratch} ${F_CORPUS})
    set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz;${F_LABELS}")
  endif()
endfunction()

# velmo_dist_runpath(target [RUNPATH path...]): the binary finds the libraries it links beside
# itself ($ORIGIN, or the given $ORIGIN-relative paths) and nowhere in the build tree, so that the
# installation tree runs wherever it is copied. Tests that link it find it through their own run path.
function(velmo_dist_runpath target)
  cmake_parse_arguments(R "" "" "RUNPATH" ${ARGN})
  if(NOT R_RUNPATH)
    set(R_RUNPATH "$ORIGIN")
  endif()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${R_RUNPATH}")
endfunction()

# velmo_dist_plugin(target): build a plug-in into bin/SDK of the installation tree.
function(velmo_dist_plugin target)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VELMO_DIST_SDK})
  velmo_dist_runpath(${target})
endfunction()

# velmo_stand_in_sdk(name [OUTPUT_NAME file] SOURCES src... [LIBS lib...]): a maker SDK's stand-in,
# the shared library `name` (file name `file` when given) over the device simulator's client, built
# into bin/SDK of the installation tree; `name`_headers gives its folder's headers to the adapter.
function(velmo_stand_in_sdk name)
  cmake_parse_arguments(S "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} SHARED ${S_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  if(S_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${S_OUTPUT_NAME})
  endif()
  target_link_libraries(${name} PUBLIC ${name}_headers PRIVATE ${S_LIBS} devsim_client Threads::Threads)
  target_link_options(${name} PRIVATE ${VELMO_NO_UNDEFINED})
  velmo_dist_plugin(${name})
endfunction()

# velmo_vendor_adapter(name SOURCES src... SDKS sdk... [USES lib...]): the vendor adapter library
# `name`_adapter over the maker SDK stand-ins `sdk` (each with its `sdk`_headers), built into bin/SDK
# of the installation tree. Its code is the static library `name`_core, which the tests link.
function(velmo_vendor_adapter name)
  cmake_parse_arguments(A "" "" "SOURCES;SDKS;USES" ${ARGN})
  add_library(${name}_core STATIC ${A_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM A_SDKS APPEND _headers OUTPUT_VARIABLE headers)
  target_link_libraries(${name}_core PUBLIC velmo_adapter_frame ${A_USES} ${headers})
  add_library(${name}_adapter SHARED)
  target_link_libraries(${name}_adapter PRIVATE ${name}_core velmo_adapter_exports ${A_SDKS})
  target_link_options(${name}_adapter PRIVATE ${VELMO_NO_UNDEFINED})
  velmo_dist_plugin(${name}_adapter)
endfunction()

# velmo_stamp_version(target): stamps the product version (VELMO_PRODUCT_VERSION, a.b.c.d) into the
# target's file as an ELF note, which outside/platform's VersionNote reads (the About box).
function(velmo_stamp_version target)
  set(stamp ${CMAKE_BINARY_DIR}/generated/VersionStamp.cpp)
  if(NOT EXISTS ${stamp} OR NOT "${VELMO_STAMPED_VERSION}" STREQUAL "${VELMO_PRODUCT_VERSION}")
    string(REPLACE "." ";" parts "${VELMO_PRODUCT_VERSION}")
    list(GET parts 0 VELMO_VERSION_A)
    list(GET parts 1 VELMO_VERSION_B)
    list(GET parts 2 VELMO_VERSION_C)
    list(GET parts 3 VELMO_VERSION_D)
    configure_file(${PROJECT_SOURCE_DIR}/outside/platform/VersionStamp.cpp.in ${stamp} @ONLY)
    set(VELMO_STAMPED_VERSION "${VELMO_PRODUCT_VERSION}" CACHE INTERNAL "")
  endif()
  target_sources(${target} PRIVATE ${stamp})
endfunction()

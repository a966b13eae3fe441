# Build helpers of the handset: the program table and tests that run on a handset.

# handset_program(<target> <CE file name> [OPTIONAL]): a program or library that \Windows\<name>
# names (CreateProcess starts a program, LoadLibrary finds a library). One made in a folder of tests or
# benchmarks goes into the tests' own table, which only test processes read; the rest is the
# phone's. An OPTIONAL one belongs to software that not every phone carries: it is there only once
# installed on the handset (hs::modules::InstallProgram).
function(handset_program target name)
  target_link_libraries(${target} PRIVATE handset)
  set(flag "")
  if("${ARGN}" STREQUAL "OPTIONAL")
    set(flag "\toptional")
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if("/${folder}/" MATCHES "/(tests|benchmark)/")
    set(table HANDSET_TEST_PROGRAMS)
  else()
    set(table HANDSET_PROGRAMS)
  endif()
  set_property(GLOBAL APPEND PROPERTY ${table} "${name}\t$<TARGET_FILE:${target}>${flag}")
endfunction()

# Written beside libhandset.so: each table maps the CE file names of \Windows\ to the built files.
function(handset_write_program_table)
  foreach(table IN ITEMS HANDSET_PROGRAMS:handset-programs.tsv HANDSET_TEST_PROGRAMS:handset-test-programs.tsv)
    string(REPLACE ":" ";" parts ${table})
    list(GET parts 0 property)
    list(GET parts 1 file)
    get_property(entries GLOBAL PROPERTY ${property})
    list(JOIN entries "\n" content)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/${file} CONTENT "${content}\n")
  endforeach()
endfunction()

# The image test handsets are made from: the default image with device/test/*.reg imported last
# (a steady caret). Its files are links into device/, so it follows the default image.
set(HANDSET_TEST_IMAGE ${CMAKE_BINARY_DIR}/test-image)
file(MAKE_DIRECTORY ${HANDSET_TEST_IMAGE}/registry)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/device/fs ${HANDSET_TEST_IMAGE}/fs SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/device/screens ${HANDSET_TEST_IMAGE}/screens SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/device/standins ${HANDSET_TEST_IMAGE}/standins SYMBOLIC)
file(GLOB handset_image_regs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/device/registry/*.reg
     ${PROJECT_SOURCE_DIR}/device/test/*.reg)
foreach(reg ${handset_image_regs})
  get_filename_component(reg_name ${reg} NAME)
  file(CREATE_LINK ${reg} ${HANDSET_TEST_IMAGE}/registry/${reg_name} SYMBOLIC)
endforeach()

# handset_test(<name> <sources>...): a GoogleTest program; every test case runs in its own
# process on a fresh handset of the test image, made by platform/testing/fresh_handset.sh before
# the process starts.
function(handset_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE handset_testing)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/platform/testing/fresh_handset.sh)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ENVIRONMENT
                       HANDSET_IMAGE=${HANDSET_TEST_IMAGE})
endfunction()

# handset_benchmark(<name> <sources>...): a Google Benchmark program (not run by the tests). The
# ratios.txt beside its first source, when there is one, goes beside the program as <name>.ratios:
# the pairs and goals that tools/benchmark-ratios prints.
function(handset_benchmark name)
  if(PELARA_BENCHMARKS)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE handset benchmark::benchmark)
    list(GET ARGN 0 first)
    get_filename_component(folder ${first} DIRECTORY)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    endif()
    if(EXISTS ${folder}/ratios.txt)
      configure_file(${folder}/ratios.txt ${CMAKE_BINARY_DIR}/bin/${name}.ratios COPYONLY)
    endif()
  endif()
endfunction()

# handset_fuzzer(<name> [SEEDS <folder>...] SOURCES <files>... [LIBRARIES <libs>...] [INCLUDES <dirs>...]):
# a fuzz target's libFuzzer program. Only the fuzz build (PELARA_FUZZ, clang, everything compiled
# with the fuzzer's coverage) makes it; it runs on a fresh handset of its own, and fuzzers.tsv
# beside it lists name, program and seed folders (split by "|") for tools/fuzz (a folder "testdata/..." lies in
# the shared test data). Every build runs the target over
# its seeds as an ordinary test instead.
function(handset_fuzzer name)
  cmake_parse_arguments(F "" "" "SEEDS;SOURCES;LIBRARIES;INCLUDES;DEFINITIONS" ${ARGN})
  if(NOT PELARA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/fuzz/fuzzer_handset.cpp)
  target_link_libraries(${name} PRIVATE handset ${F_LIBRARIES})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${F_DEFINITIONS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  list(JOIN F_SEEDS "|" seeds)
  set_property(GLOBAL APPEND PROPERTY HANDSET_FUZZERS "${name}\t$<TARGET_FILE:${name}>\t${seeds}")
endfunction()

function(handset_write_fuzzer_table)
  if(PELARA_FUZZ)
    get_property(entries GLOBAL PROPERTY HANDSET_FUZZERS)
    list(JOIN entries "\n" content)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.tsv CONTENT "${content}\n")
  endif()
endfunction()

include(HandsetResources)

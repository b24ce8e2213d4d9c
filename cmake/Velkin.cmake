# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, in name order.
function(velkin_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# velkin_add_test(NAME name SOURCES ... LIBS ... [QT] [RESOURCE_LOCK lock] [FIXTURES dir])
# One GoogleTest executable, its cases registered with CTest one by one.
# Each test runs with VELKIN_HOME set to a fresh temporary folder by the shared test main.
# QT gives the test a QApplication (offscreen) instead of the plain main.
function(velkin_add_test)
  cmake_parse_arguments(T "QT" "NAME;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_RESOURCE_LOCK)
    # The lock also holds across build folders: see tests/support/machine_lock.cpp.
    target_sources(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/machine_lock.cpp)
    target_compile_definitions(${T_NAME} PRIVATE VELKIN_MACHINE_LOCK="${T_RESOURCE_LOCK}")
  endif()
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE velkin_test_main_qt)
  else()
    target_link_libraries(${T_NAME} PRIVATE velkin_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_compile_definitions(${T_NAME} PRIVATE
    VELKIN_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    VELKIN_BIN_DIR="${VELKIN_BIN_DIR}")
  # One value per property: a list value would be split into extra words and shift the pairs.
  # The test mains set the offscreen Qt platform and SDL's dummy audio themselves.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# The clang flags every fuzzer's code is built with.
function(velkin_fuzz_flags out)
  set(flags -std=c++20 -g1 -O1 -Wall -Wextra)
  if(VELKIN_WERROR)
    list(APPEND flags -Werror)
  endif()
  list(APPEND flags -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR})
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# velkin_add_fuzz_test(NAME test TARGET program SOURCES ... [OBJECTS ...] [DEPENDS ...]
#                      [LINK ...] [OPTIONS ...] [DICT file] [SEEDS folder])
# A libFuzzer program, built with clang whatever compiler builds the rest (libFuzzer is clang's),
# which CTest runs for a fixed number of inputs seeded by SEEDS (this folder's fixtures/ unless
# given). OBJECTS are shared ones from velkin_importer_fuzz_inputs. New inputs go
# to a scratch corpus in the build folder. Without clang++ it is skipped with a message.
# Run it longer by hand: build/<dir>/tests/bin/<program> -max_total_time=600 <scratch> <fixtures>
function(velkin_add_fuzz_test)
  cmake_parse_arguments(F "" "NAME;TARGET;DICT;SEEDS" "SOURCES;OBJECTS;DEPENDS;LINK;OPTIONS" ${ARGN})
  if(NOT F_SEEDS)
    set(F_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  endif()
  find_program(VELKIN_CLANGXX NAMES clang++ clang++-14)
  if(NOT VELKIN_CLANGXX)
    message(STATUS "clang++ not found: the fuzz test ${F_NAME} is not built")
    return()
  endif()
  set(fuzzer ${CMAKE_BINARY_DIR}/tests/bin/${F_TARGET})
  velkin_fuzz_flags(flags)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${VELKIN_CLANGXX} ${flags} -fsanitize=fuzzer,address,undefined
            ${F_SOURCES} ${F_OBJECTS} ${F_LINK} -o ${fuzzer}
    DEPENDS ${F_SOURCES} ${F_OBJECTS} ${F_DEPENDS}
    COMMENT "Building the fuzzer ${F_TARGET} with clang"
    VERBATIM)
  add_custom_target(${F_TARGET} ALL DEPENDS ${fuzzer})
  if(F_OBJECTS)
    add_dependencies(${F_TARGET} velkin_fuzz_shared)
  endif()
  string(JOIN " " options ${F_OPTIONS})
  set(dict_option "")
  if(F_DICT)
    set(dict_option "-dict=\"$4\"")
  endif()
  add_test(NAME ${F_NAME}
    COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && exec \"$0\" ${options} ${dict_option} -artifact_prefix=\"$3\" \"$1\" \"$2\""
            ${fuzzer} ${CMAKE_CURRENT_BINARY_DIR}/${F_TARGET}_corpus
            ${F_SEEDS} ${CMAKE_CURRENT_BINARY_DIR}/${F_TARGET}- ${F_DICT})
  # A fixed count of inputs, all computing: on a loaded machine it takes longer without hanging,
  # and an input that hangs is the fuzzer's own -timeout to catch.
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 900)
endfunction()

# The objects an importer's fuzzer links besides its own sources (the data model, the platform
# basics and the importers' shared helpers), and the headers its own sources depend on, for the
# plug-in folder named. The objects are built once for every fuzzer, a source at a time, so they
# build in parallel instead of once a fuzzer in one long clang run.
function(velkin_importer_fuzz_inputs objects_var headers_var plugin)
  find_program(VELKIN_CLANGXX NAMES clang++ clang++-14)
  get_property(objects GLOBAL PROPERTY VELKIN_FUZZ_SHARED_OBJECTS)
  if(VELKIN_CLANGXX AND NOT objects)
    file(GLOB sources
      ${CMAKE_SOURCE_DIR}/data_model/*.cpp ${CMAKE_SOURCE_DIR}/data_model/adtg/*.cpp
      ${CMAKE_SOURCE_DIR}/platform/base/*.cpp ${CMAKE_SOURCE_DIR}/platform/app/*.cpp
      ${CMAKE_SOURCE_DIR}/platform/timing/*.cpp
      ${CMAKE_SOURCE_DIR}/importers/shared/*.cpp)
    velkin_fuzz_flags(flags)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
      set(object ${CMAKE_BINARY_DIR}/fuzz_objects/${rel}.o)
      get_filename_component(object_dir ${object} DIRECTORY)
      file(MAKE_DIRECTORY ${object_dir})
      add_custom_command(OUTPUT ${object}
        COMMAND ${VELKIN_CLANGXX} ${flags} -fsanitize=fuzzer-no-link,address,undefined
                -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "Building ${rel} for the fuzzers with clang"
        VERBATIM)
      list(APPEND objects ${object})
    endforeach()
    add_custom_target(velkin_fuzz_shared DEPENDS ${objects})
    set_property(GLOBAL PROPERTY VELKIN_FUZZ_SHARED_OBJECTS ${objects})
  endif()
  file(GLOB headers ${CMAKE_SOURCE_DIR}/data_model/*.h ${CMAKE_SOURCE_DIR}/data_model/adtg/*.h
       ${CMAKE_SOURCE_DIR}/platform/base/*.h ${CMAKE_SOURCE_DIR}/platform/app/*.h
       ${CMAKE_SOURCE_DIR}/platform/timing/*.h
       ${CMAKE_SOURCE_DIR}/importers/shared/*.h ${CMAKE_SOURCE_DIR}/importers/${plugin}/*.h)
  set(${objects_var} ${objects} PARENT_SCOPE)
  set(${headers_var} ${headers} PARENT_SCOPE)
endfunction()

# The libraries and programs of the tree, tests and benchmarks left out, into OUT.
function(velkin_tree_targets out)
  set(pending ${CMAKE_SOURCE_DIR})
  set(targets "")
  while(pending)
    list(POP_FRONT pending dir)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    if(rel MATCHES "^(tests|bench)(/|$)")
      continue()
    endif()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${dir_targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
        list(APPEND targets ${target})
      endif()
    endforeach()
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Each library exposes the headers of its own folder and no others: its include directory is a
# folder in the build tree holding one link, at the folder's path from the source root, to the
# library's source folder. So "vavoviruv/common/mod_types.h" is found only by code that links
# vv_common, directly or through what it links. Programs see their own folder; the source root
# itself is taken away from every library and program (tests and benchmarks keep it).
function(velkin_confine_headers)
  velkin_tree_targets(targets)
  foreach(target ${targets})
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      if(dirs)
        list(REMOVE_ITEM dirs ${CMAKE_SOURCE_DIR})
        set_target_properties(${target} PROPERTIES ${property} "${dirs}")
      endif()
    endforeach()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source_dir})
    string(MAKE_C_IDENTIFIER "${rel}" farm_name)
    set(farm ${CMAKE_BINARY_DIR}/include/${farm_name})
    if(NOT EXISTS ${farm}/${rel})
      get_filename_component(parent ${farm}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${source_dir} ${farm}/${rel} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${farm})
    elseif(type STREQUAL "EXECUTABLE")
      target_include_directories(${target} PRIVATE ${farm})
    else()
      target_include_directories(${target} PUBLIC ${farm})
    endif()
  endforeach()
endfunction()

# Writes FILE, a CMake script naming every library and program of the tree (tests and
# benchmarks left out) with its folder, its sources and the targets it links directly, for
# cmake/check_links.cmake. Call it once every folder has been added.
function(velkin_write_link_map file)
  velkin_tree_targets(targets)
  set(text "# Generated by velkin_write_link_map: the tree's targets, their sources and links.\n")
  set(names "")
  foreach(target ${targets})
    list(APPEND names ${target})
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${source_dir})
    set(sources "")
    get_target_property(raw_sources ${target} SOURCES)
    foreach(source ${raw_sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      file(RELATIVE_PATH rel_source ${CMAKE_SOURCE_DIR} ${source})
      if(NOT rel_source MATCHES "^\\.\\./")
        list(APPEND sources ${rel_source})
      endif()
    endforeach()
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(raw_links ${target} ${property})
      foreach(link ${raw_links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(TARGET ${link} AND NOT link MATCHES "::")
          list(APPEND links ${link})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES links)
    string(APPEND text "set(VELKIN_DIR_${target} \"${rel_dir}\")\n"
                       "set(VELKIN_SOURCES_${target} \"${sources}\")\n"
                       "set(VELKIN_LINKS_${target} \"${links}\")\n")
  endforeach()
  string(APPEND text "set(VELKIN_TARGETS \"${names}\")\n")
  file(WRITE ${file} "${text}")
endfunction()

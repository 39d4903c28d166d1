# Target helpers: one library per folder, one test executable per test
# folder, one executable per tool source.

# RECURSE takes the sources of the folder's sub-folders too: a layered
# subsystem (the engine's halves) is one library whose layers are folders.
# SUBDIRS takes those of the named sub-folders only (and none of the folder's
# own): the application is one library of its feature folders, while its
# util/ and ui/ sub-folders are libraries of their own. EXT picks the files
# (default the sources).
function(mirol_sources out dir)
  cmake_parse_arguments(ARG "RECURSE" "" "SUBDIRS;EXT" ${ARGN})
  if(NOT ARG_EXT)
    set(ARG_EXT cpp c)
  endif()
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  set(folders ${dir})
  if(ARG_SUBDIRS)
    list(TRANSFORM ARG_SUBDIRS PREPEND ${dir}/ OUTPUT_VARIABLE folders)
  endif()
  set(patterns)
  foreach(folder ${folders})
    foreach(ext ${ARG_EXT})
      list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(${glob} srcs CONFIGURE_DEPENDS ${patterns})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(mirol_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;SUBDIRS" ${ARGN})
  set(how)
  if(ARG_RECURSE)
    set(how RECURSE)
  endif()
  mirol_sources(srcs ${dir} ${how} SUBDIRS ${ARG_SUBDIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The Qt layer is only configured once it has sources, so the lower layers
# build and test on a machine without Qt.
function(mirol_ui_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  set(how)
  if(ARG_RECURSE)
    set(how RECURSE)
  endif()
  mirol_sources(srcs ${dir} ${how})
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
  mirol_sources(hdrs ${dir} ${how} EXT h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets Qt6::PrintSupport)
endfunction()

# Every *_test.cpp of a folder goes into one executable whose cases CTest
# lists one by one, so `ctest -j` spreads them over the cores. Tests that
# attach an embedded database run without leak detection: the engine's own
# threads are still running when LeakSanitizer looks at exit.
# PATTERN picks a subset of the folder's tests (default *_test.cpp), EXCLUDE
# drops one, NAME overrides the executable's name. The folder's own support/
# sources are compiled in; SUPPORT adds shared ones (globs, from the root).
function(mirol_tests dir label)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "PATTERN;EXCLUDE;NAME" "DEPS;SUPPORT" ${ARGN})
  if(NOT ARG_PATTERN)
    set(ARG_PATTERN "*_test.cpp")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/${ARG_PATTERN})
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT srcs)
    return()
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/support/*.cpp)
  foreach(extra ${ARG_SUPPORT})
    file(GLOB extra_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${extra})
    list(APPEND support ${extra_srcs})
  endforeach()
  string(REPLACE "/" "_" exe ${dir})
  if(ARG_NAME)
    set(exe ${ARG_NAME})
  endif()
  add_executable(${exe} ${srcs} ${support})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    MIROL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MIROL_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools")
  if(TARGET Qt6::Widgets AND label STREQUAL "ui")
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(${exe} PRIVATE Qt6::Test)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  if(ARG_NO_LEAK_CHECK)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${exe}_TESTS
    PROPERTIES LABELS ${label} TIMEOUT 600)
  # The discovery passes its properties on as a flat list, which would split
  # an environment of two variables; a second include file, read by CTest
  # after the discovered tests exist, sets the environment whole.
  set(env_file ${CMAKE_BINARY_DIR}/${exe}_environment.cmake)
  file(WRITE ${env_file}
    "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# tools/NAME.cpp becomes the program NAME in <build>/tools, linked against
# every library (static linking keeps only what it uses).
function(mirol_tools dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    target_link_libraries(${name} PRIVATE mirol_app mirol_dbf mirol_engine_sql mirol_engine_storage)
  endforeach()
endfunction()

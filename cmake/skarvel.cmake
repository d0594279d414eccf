# Helpers every folder's CMakeLists.txt uses.

# Files built into a program: each becomes a generated source holding its
# bytes as the array SYMBOL (and SYMBOL_size); the source's path goes to OUT.
function(skarvel_embed OUT INPUT SYMBOL WHAT)
  set(cpp ${CMAKE_BINARY_DIR}/generated/${SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${INPUT} -DOUTPUT=${cpp} -DSYMBOL=${SYMBOL}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${INPUT} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${WHAT}")
  set(${OUT} ${cpp} PARENT_SCOPE)
endfunction()

# Where the tests find the sources, the data files and the built programs.
set(SKARVEL_TEST_PLACES
  SKARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  SKARVEL_DATA_DIR="${PROJECT_SOURCE_DIR}/data"
  SKARVEL_BINARY_DIR="${PROJECT_BINARY_DIR}")

# One GoogleTest program per source: skarvel_test(NAME LIBS lib... [NEEDS
# program...]). NAME.cpp in the calling folder; it links the libraries
# named, and waits for the programs it runs.
function(skarvel_test name)
  cmake_parse_arguments(T "" "" "LIBS;NEEDS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${SKARVEL_TEST_PLACES})
  if(T_NEEDS)
    add_dependencies(${name} ${T_NEEDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# A library links on its own: skarvel_link_test(NAME LIB lib). NAME.cpp in
# the calling folder is a small program that uses the library's main entry
# and links that library alone (with what its own CMakeLists.txt links), no
# test framework; it runs in the data folder and ends with 0 when what it did
# worked. A library that needs another's code fails to link here.
function(skarvel_link_test name)
  cmake_parse_arguments(T "" "LIB" "" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIB})
  add_test(NAME ${name} COMMAND ${name}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/data)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endfunction()

# rp_core_library(NAME DEPS ...): a static library from every .cpp of the
# calling folder. A folder without sources yet gives an interface library,
# so dependents can link it before it has code.
function(rp_core_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# rp_gtest(NAME LIBS ... [LABELS ...] [LOCK NAME]): one GoogleTest program
# from every .cpp of the calling folder, registered with CTest test by test.
# Tests that share a LOCK never run at the same time (for example those that
# use the one mailbox of the private mail servers).
function(rp_gtest name)
  cmake_parse_arguments(A "" "LOCK" "LIBS;LABELS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} rp_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE RP_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  if(A_LOCK)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${A_LABELS}" RESOURCE_LOCK ${A_LOCK})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# The core folders: plain C++20 libraries without Qt, one per folder.
set(RP_CORE_FOLDERS platform store mime rules transport core shell mainwindow compose addressbook)

# rp_core_library(NAME DEPS ...): a static library from every .cpp of the
# calling folder. A folder without sources yet gives an interface library,
# so dependents can link it before it has code. DEPS lists the core folders
# whose headers this folder includes (rp_check_core_graph holds it to that),
# and any outside libraries it needs.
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
  set(_core_deps "")
  foreach(d ${A_DEPS})
    if(d IN_LIST RP_CORE_FOLDERS)
      list(APPEND _core_deps ${d})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY RP_CORE_DEPS_${name} "${_core_deps}")
  set_property(GLOBAL PROPERTY RP_CORE_DIR_${name} "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# Include directions that must never exist, whatever a CMakeLists.txt says:
# the OS seam stands below every subsystem, the message store and the MIME
# model know nothing of the mail protocols, and no core folder reaches up
# into the Qt binding or the command-line program.
function(_rp_forbidden_include from to out)
  set(_why "")
  if(to STREQUAL "ui" OR to STREQUAL "cli" OR to STREQUAL "tests")
    set(_why "core folders never use ${to}/")
  elseif(from STREQUAL "platform" AND NOT to STREQUAL "platform")
    set(_why "platform/ is the OS seam below every subsystem")
  elseif((from STREQUAL "store" OR from STREQUAL "mime") AND to STREQUAL "transport")
    set(_why "${from}/ stands below the mail protocols")
  endif()
  set(${out} "${_why}" PARENT_SCOPE)
endfunction()

# rp_check_core_graph(): fails the configure step when
#  - a core or cli/ source includes a Qt header (only ui/ may);
#  - a core source includes a forbidden folder (above);
#  - a core folder includes another core folder that its rp_core_library
#    call does not list in DEPS, or lists one it does not include: the link
#    order follows DEPS, so they must agree;
#  - the core folders' DEPS form a cycle.
# Call it once every core folder has been added.
function(rp_check_core_graph)
  set(_top_folders ${RP_CORE_FOLDERS} ui cli tests)
  foreach(folder ${RP_CORE_FOLDERS})
    get_property(_declared GLOBAL PROPERTY RP_CORE_DEPS_${folder})
    get_property(_dir GLOBAL PROPERTY RP_CORE_DIR_${folder})
    if(NOT _dir)
      message(FATAL_ERROR "core folder ${folder}/ has no rp_core_library(${folder} ...) call")
    endif()
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_dir}/*.h ${_dir}/*.cpp)
    set(_used "")
    foreach(f ${_files})
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${f})
      file(STRINGS ${f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line ${_includes})
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<Q")
          message(FATAL_ERROR "${_rel} includes Qt; only ui/ may")
        endif()
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([A-Za-z0-9_]+)/")
          continue()
        endif()
        set(_to ${CMAKE_MATCH_1})
        if(NOT _to IN_LIST _top_folders OR _to STREQUAL folder)
          continue()
        endif()
        _rp_forbidden_include(${folder} ${_to} _why)
        if(_why)
          message(FATAL_ERROR "${_rel} includes ${_to}/: ${_why}")
        endif()
        if(NOT _to IN_LIST _declared)
          message(FATAL_ERROR "${_rel} includes ${_to}/, but ${folder}/CMakeLists.txt does not "
                              "list ${_to} in the DEPS of rp_core_library(${folder})")
        endif()
        list(APPEND _used ${_to})
      endforeach()
    endforeach()
    foreach(d ${_declared})
      if(NOT d IN_LIST _used)
        message(FATAL_ERROR "${folder}/CMakeLists.txt lists ${d} in DEPS, but no file of "
                            "${folder}/ includes ${d}/; remove it")
      endif()
    endforeach()
  endforeach()

  # ravenpost-cli is plain C++ too, and stands beside ui/, not on it.
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cli/*.h ${CMAKE_SOURCE_DIR}/cli/*.cpp)
  foreach(f ${_files})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${f})
    file(STRINGS ${f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*(<Q|[<\"]ui/)")
    if(_includes)
      message(FATAL_ERROR "${_rel} includes Qt or ui/; only ui/ may use Qt")
    endif()
  endforeach()

  # No cycles: what each folder reaches through DEPS must not include itself.
  foreach(folder ${RP_CORE_FOLDERS})
    get_property(_todo GLOBAL PROPERTY RP_CORE_DEPS_${folder})
    set(_seen "")
    while(_todo)
      list(POP_FRONT _todo _next)
      if(_next STREQUAL folder)
        message(FATAL_ERROR "the DEPS of the core folders form a cycle through ${folder}/")
      endif()
      if(NOT _next IN_LIST _seen)
        list(APPEND _seen ${_next})
        get_property(_more GLOBAL PROPERTY RP_CORE_DEPS_${_next})
        list(APPEND _todo ${_more})
      endif()
    endwhile()
  endforeach()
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

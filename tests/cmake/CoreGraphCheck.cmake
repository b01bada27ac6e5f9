# Runs the configure-time include-graph check of cmake/RpCore.cmake on small
# made-up source trees, one a case, and checks that each bad graph fails the
# configure step with its own message and that a sound one passes.
#   cmake -DRP_SOURCE=<repository> -DWORK=<scratch folder> -P CoreGraphCheck.cmake
cmake_minimum_required(VERSION 3.25)

set(_folders platform store mime rules transport core shell mainwindow compose addressbook)

# A tree whose folders hold one header each, with no sources: every core
# folder becomes an interface library, so no compiler is needed.
#   DEPS_<folder>: its DEPS; INC_<folder>: the folders its header includes.
function(make_tree dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/cmake ${dir}/cli)
  file(COPY ${RP_SOURCE}/cmake/RpCore.cmake DESTINATION ${dir}/cmake)
  set(_top "cmake_minimum_required(VERSION 3.25)\nproject(GraphCase LANGUAGES NONE)\n")
  string(APPEND _top "include(cmake/RpCore.cmake)\n")
  foreach(f ${_folders})
    file(MAKE_DIRECTORY ${dir}/${f})
    set(_text "#pragma once\n")
    foreach(i ${INC_${f}})
      string(APPEND _text "#include ${i}\n")
    endforeach()
    file(WRITE ${dir}/${f}/Header.h "${_text}")
    file(WRITE ${dir}/${f}/CMakeLists.txt "rp_core_library(${f} DEPS ${DEPS_${f}})\n")
    string(APPEND _top "add_subdirectory(${f})\n")
  endforeach()
  set(_text "#pragma once\n")
  foreach(i ${INC_cli})
    string(APPEND _text "#include ${i}\n")
  endforeach()
  file(WRITE ${dir}/cli/Cli.h "${_text}")
  string(APPEND _top "rp_check_core_graph()\n")
  file(WRITE ${dir}/CMakeLists.txt "${_top}")
endfunction()

set(_failures 0)
set(_count 0)
# expect(NAME REGEX): configures the tree made from the current DEPS_ and
# INC_ variables; an empty REGEX means it must pass, otherwise it must fail
# with a message matching REGEX.
function(expect name regex)
  set(dir ${WORK}/${name})
  make_tree(${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " err "${err}")
  string(REGEX REPLACE "[ ]+" " " err "${err}")
  math(EXPR n "${_count} + 1")
  set(_count ${n} PARENT_SCOPE)
  if(regex STREQUAL "")
    if(NOT rc EQUAL 0)
      message("FAILED ${name}: the configure step failed: ${err}")
      math(EXPR n "${_failures} + 1")
      set(_failures ${n} PARENT_SCOPE)
      return()
    endif()
  elseif(rc EQUAL 0 OR NOT err MATCHES "${regex}")
    message("FAILED ${name}: wanted a failure matching '${regex}', got rc ${rc}: ${err}")
    math(EXPR n "${_failures} + 1")
    set(_failures ${n} PARENT_SCOPE)
    return()
  endif()
  message("passed ${name}")
endfunction()

# The sound graph the cases start from.
macro(sound_graph)
  foreach(f ${_folders} cli)
    set(DEPS_${f} "")
    set(INC_${f} "")
  endforeach()
  set(INC_platform "<sys/stat.h>" "<openssl/evp.h>")
  set(DEPS_shell platform)
  set(INC_shell "\"platform/X.h\"")
  set(DEPS_store shell platform)
  set(INC_store "\"shell/X.h\"" "<platform/X.h>")
  set(DEPS_transport store mime)
  set(INC_transport "\"store/X.h\"" "\"mime/X.h\"")
  set(INC_cli "\"transport/X.h\"" "\"shell/X.h\"")
endmacro()

sound_graph()
expect(sound "")

sound_graph()
list(APPEND INC_platform "\"shell/X.h\"")
list(APPEND DEPS_platform shell)
expect(platform_uses_a_subsystem "platform/Header.h includes shell/: platform/ is the OS seam")

sound_graph()
list(APPEND INC_store "\"transport/X.h\"")
list(APPEND DEPS_store transport)
expect(store_uses_transport "store/Header.h includes transport/: store/ stands below the mail protocols")

sound_graph()
list(APPEND INC_mime "\"transport/X.h\"")
list(APPEND DEPS_mime transport)
expect(mime_uses_transport "mime/Header.h includes transport/: mime/ stands below the mail protocols")

sound_graph()
list(APPEND INC_mainwindow "\"ui/TfrmMain.h\"")
expect(core_uses_ui "mainwindow/Header.h includes ui/: core folders never use ui/")

sound_graph()
list(APPEND INC_rules "\"cli/Cli.h\"")
expect(core_uses_cli "rules/Header.h includes cli/: core folders never use cli/")

sound_graph()
list(APPEND INC_rules "<QString>")
expect(core_uses_qt "rules/Header.h includes Qt; only ui/ may")

sound_graph()
list(APPEND INC_cli "<QWidget>")
expect(cli_uses_qt "cli/Cli.h includes Qt or ui/")

sound_graph()
list(APPEND INC_rules "\"store/X.h\"")
expect(undeclared_include "rules/Header.h includes store/, but rules/CMakeLists.txt does not list store")

sound_graph()
list(APPEND DEPS_mime platform)
expect(declared_but_unused "mime/CMakeLists.txt lists platform in DEPS, but no file of mime/ includes platform/")

sound_graph()
list(APPEND INC_shell "\"store/X.h\"")
list(APPEND DEPS_shell store)
expect(cycle "the DEPS of the core folders form a cycle")

message("${_count} cases, ${_failures} failed")
if(_failures GREATER 0)
  message(FATAL_ERROR "the include-graph check misjudged ${_failures} of ${_count} cases")
endif()

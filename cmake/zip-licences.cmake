# The licence texts a players' zip carries in its LICENSES/ folder, gathered
# one way for the Windows and the web zip:
#
#   quorvex_zip_licences(<var> STAGE <folder> ROOT <folder> LIBS <lib>...
#                        [EXTRA <file> <name>...])
#
# copies, into <folder>/LICENSES/, the project's own LICENSE as
# Quorvex-LICENSE.txt (the game and korvane), every file of ROOT/<lib>/ as
# <lib>-<file name> for each of LIBS (the licences a dependency prefix keeps
# in share/licenses/), and each EXTRA file under its given name. Sets in the
# caller:
#   <var>_COMMANDS  the copy commands, for add_custom_command
#   <var>_FILES     every file copied, for its DEPENDS
#   <var>_MISSING   the LIBS whose folder holds no file: a zip without a
#                   dependency's licence may not be shipped, so the caller
#                   makes none while this is not empty
function(quorvex_zip_licences var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STAGE;ROOT" "LIBS;EXTRA")
  set(own ${PROJECT_SOURCE_DIR}/LICENSE)
  set(files ${own})
  set(commands COMMAND ${CMAKE_COMMAND} -E copy ${own} ${arg_STAGE}/LICENSES/Quorvex-LICENSE.txt)
  set(missing)
  foreach(lib ${arg_LIBS})
    file(GLOB lib_files LIST_DIRECTORIES false "${arg_ROOT}/${lib}/*")
    if(NOT lib_files)
      list(APPEND missing ${lib})
    endif()
    foreach(f ${lib_files})
      get_filename_component(name ${f} NAME)
      list(APPEND files ${f})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${f} ${arg_STAGE}/LICENSES/${lib}-${name})
    endforeach()
  endforeach()
  list(LENGTH arg_EXTRA n)
  math(EXPR odd "${n} % 2")
  if(odd)
    message(FATAL_ERROR "quorvex_zip_licences: EXTRA takes pairs of a file and its name")
  endif()
  while(arg_EXTRA)
    list(POP_FRONT arg_EXTRA f name)
    list(APPEND files ${f})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${f} ${arg_STAGE}/LICENSES/${name})
  endwhile()
  set(${var}_COMMANDS ${commands} PARENT_SCOPE)
  set(${var}_FILES ${files} PARENT_SCOPE)
  set(${var}_MISSING ${missing} PARENT_SCOPE)
endfunction()

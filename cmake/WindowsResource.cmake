# The Windows resource of a program: its version in the file's properties and, given ICON, the
# icon Explorer, the taskbar and the Start menu show (the first icon group of the .exe).
#   tarvo_windows_resource(TARGET DESCRIPTION "..." [ICON file.ico])
function(tarvo_windows_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;ICON" "")
  set(TARVO_RC_NAME ${target})
  set(TARVO_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(TARVO_RC_ICON "")
  if(arg_ICON)
    set(TARVO_RC_ICON "1 ICON \"${arg_ICON}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(arg_ICON)
    # windres reads the icon, which a rule of the build makes.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${arg_ICON})
  endif()
endfunction()

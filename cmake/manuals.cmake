# Manual pages (man/man1/<tool>.1) and one bash completion file
# (completion/vkr-modkit.bash) for the command-line tools, printed by the
# tools themselves from their command tables. Built with every build that
# can run what it builds, and packaged for Linux:
#   cmake --build --preset native --target man bash-completion
#   man -l build/native/man/man1/carkit-cli.1
#   source build/native/completion/vkr-modkit.bash

if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()

set(vkr_manual_tools carkit-cli texforge-cli jdlz)
set(vkr_print ${PROJECT_SOURCE_DIR}/cmake/print-to-file.cmake)

set(VKR_MAN_PAGES "")
foreach(tool IN LISTS vkr_manual_tools)
  set(page ${CMAKE_BINARY_DIR}/man/man1/${tool}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/man1
    COMMAND ${CMAKE_COMMAND} -DTOOLS=$<TARGET_FILE:${tool}> -DSWITCH=--print-man-page -DOUTPUT=${page}
            -P ${vkr_print}
    DEPENDS ${tool} ${vkr_print}
    COMMENT "Manual page ${tool}.1"
    VERBATIM)
  list(APPEND VKR_MAN_PAGES ${page})
endforeach()
add_custom_target(man ALL DEPENDS ${VKR_MAN_PAGES})

set(VKR_BASH_COMPLETION ${CMAKE_BINARY_DIR}/completion/vkr-modkit.bash)
set(tool_files "")
foreach(tool IN LISTS vkr_manual_tools)
  list(APPEND tool_files $<TARGET_FILE:${tool}>)
endforeach()
# One argument, "|" between the files: a ";" would not survive the command line.
string(REPLACE ";" "|" tool_files "${tool_files}")
add_custom_command(OUTPUT ${VKR_BASH_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
  COMMAND ${CMAKE_COMMAND} "-DTOOLS=${tool_files}" -DSWITCH=--print-bash-completion
          -DOUTPUT=${VKR_BASH_COMPLETION} -P ${vkr_print}
  DEPENDS ${vkr_manual_tools} ${vkr_print}
  COMMENT "Bash completion for ${vkr_manual_tools}"
  VERBATIM)
add_custom_target(bash-completion ALL DEPENDS ${VKR_BASH_COMPLETION})

# vkr_source_commit(SOURCE_DIR HASH_VAR TIME_VAR): HEAD's full hash and its
# commit time (seconds since 1970, UTC) when SOURCE_DIR is the top of a git
# checkout; both empty otherwise: an unpacked source archive, also one that
# lies inside some other checkout, whose HEAD says nothing about these sources.
# For the scripts (cmake -P) that name the commit in a build.
function(vkr_source_commit source_dir hash_var time_var)
  set(${hash_var} "" PARENT_SCOPE)
  set(${time_var} "" PARENT_SCOPE)
  find_program(VKR_GIT git)
  if(NOT VKR_GIT)
    return()
  endif()
  execute_process(COMMAND "${VKR_GIT}" -C "${source_dir}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0 OR top STREQUAL "")
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${source_dir}" source)
  if(NOT top STREQUAL source)
    return()
  endif()
  execute_process(COMMAND "${VKR_GIT}" -C "${source_dir}" log -1 --format=%H%n%ct HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    set(${hash_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${time_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
endfunction()

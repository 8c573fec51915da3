# Build step of the `package` target: installs the build into a fresh
# folder NAME and packs that folder into OUTPUT_DIR/NAME.zip or NAME.tar.gz,
# the same bytes from the same commit whatever the build folder, the time,
# the user, the umask or the locale (scripts/check-reproducible.sh builds
# them twice and compares), so that anyone can rebuild a release and compare
# checksums:
#   - every member carries the commit's time; sources that are not a git
#     checkout take SOURCE_DATE_EPOCH, or else 1980-01-01, the first time a
#     zip can hold;
#   - members in byte order of their names, modes 755 (folders, programs)
#     and 644, owner 0 without names (the tarball) or none at all (zip -X);
#   - no time or name in the gzip header (gzip -n), zip's times in UTC.
#   cmake -DBUILD_DIR=DIR -DSOURCE_DIR=DIR -DNAME=vkr-modkit-0.5.0-win32 -DFORMAT=zip|tar.gz
#         -DSTRIP=ON|OFF -DOUTPUT_DIR=DIR -P make-package.cmake
# STRIP ON strips the programs on the way (the Linux ones); the Windows
# programs are linked stripped.
include(${CMAKE_CURRENT_LIST_DIR}/source-commit.cmake)

vkr_source_commit("${SOURCE_DIR}" hash time)
if(NOT time)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(time "$ENV{SOURCE_DATE_EPOCH}")
  else()
    set(time 315532800)
  endif()
endif()

set(stage "${BUILD_DIR}/package-stage")
file(REMOVE_RECURSE "${stage}")
set(strip "")
if(STRIP)
  set(strip --strip)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}/${NAME}" ${strip}
                COMMAND_ERROR_IS_FATAL ANY)
# The install writes some files with the umask's modes: the same modes for
# all, the execute bit only where the install set it.
execute_process(COMMAND chmod -R u=rwX,go=rX "${stage}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find "${stage}/${NAME}" -exec touch -h -d "@${time}" {} + COMMAND_ERROR_IS_FATAL ANY)

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
set(archive "${OUTPUT_DIR}/${NAME}.${FORMAT}")
file(REMOVE "${archive}" "${archive}.partial")
if(FORMAT STREQUAL "zip")
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/${NAME}/*")
  list(SORT members)
  list(JOIN members "\n" list_text)
  file(WRITE "${stage}/members.txt" "${list_text}\n")
  # Without -X zip would store the user's uid and gid; its times are local.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 LC_ALL=C
                          zip -X -D -9 -q "${archive}.partial" -@
                  WORKING_DIRECTORY "${stage}" INPUT_FILE "${stage}/members.txt" COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C
                          tar --create --format=gnu --sort=name "--mtime=@${time}" --owner=0 --group=0
                          --numeric-owner -C "${stage}" "${NAME}"
                  COMMAND gzip -9 -n
                  OUTPUT_FILE "${archive}.partial" COMMAND_ERROR_IS_FATAL ANY)
endif()
file(RENAME "${archive}.partial" "${archive}")
file(SHA256 "${archive}" sum)
message(STATUS "Package ${archive}\n   SHA-256 ${sum}")

# Install step run last: writes SHA256SUMS.txt over every installed file, in
# the format of sha256sum, with paths relative to the package folder.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(REMOVE_ITEM files SHA256SUMS.txt)
list(SORT files)
set(lines "")
foreach(f IN LISTS files)
  file(SHA256 "${root}/${f}" sum)
  string(APPEND lines "${sum}  ${f}\n")
endforeach()
file(WRITE "${root}/SHA256SUMS.txt" "${lines}")
list(LENGTH files count)
message(STATUS "Checksums of ${count} files: ${root}/SHA256SUMS.txt")

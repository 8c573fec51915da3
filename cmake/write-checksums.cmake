# Install step run last: writes SHA256SUMS.txt over every installed file, in
# the format of sha256sum, with paths relative to the package folder.
# VKR_TEXT_LINE_END "crlf" ends its lines in CR LF like the package's other
# texts; sha256sum -c reads those too.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(REMOVE_ITEM files SHA256SUMS.txt)
list(SORT files)
set(line_end "\n")
if(VKR_TEXT_LINE_END STREQUAL "crlf")
  set(line_end "\r\n")
endif()
set(lines "")
foreach(f IN LISTS files)
  file(SHA256 "${root}/${f}" sum)
  string(APPEND lines "${sum}  ${f}${line_end}")
endforeach()
file(WRITE "${root}/SHA256SUMS.txt" "${lines}")
list(LENGTH files count)
message(STATUS "Checksums of ${count} files: ${root}/SHA256SUMS.txt")

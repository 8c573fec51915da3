# Install step: the documents players and mod authors read, as plain text.
# docs/package/README.txt becomes README.txt; each document of the list below,
# docs/NAME.md, becomes docs/NAME.txt, and every mention of one of them
# inside them (links such as [format](jdlz.md#anchor), `docs/texture-pack.md`)
# names the packaged .txt file instead, so no reference points at a file the
# package does not have. The documents about the source (architecture.md,
# performance.md, pictures.md) are for developers and stay out.
# Needs VKR_SOURCE_DIR; VKR_TEXT_LINE_END "crlf" gives the texts Windows line
# ends (Notepad before Windows 10 shows LF-only text as one line). Writes
# below $DESTDIR$CMAKE_INSTALL_PREFIX.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(packaged_docs
  making-a-car-mod.md
  textures-from-pictures.md
  car-settings.md
  texture-pack.md
  jdlz.md
  install-record.md)

# Every line ends in CR LF, also those that had one already.
function(to_line_end variable)
  if(VKR_TEXT_LINE_END STREQUAL "crlf")
    string(REPLACE "\r\n" "\n" text "${${variable}}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
  endif()
endfunction()

file(READ "${VKR_SOURCE_DIR}/docs/package/README.txt" text)
to_line_end(text)
file(WRITE "${root}/README.txt" "${text}")

foreach(doc IN LISTS packaged_docs)
  file(READ "${VKR_SOURCE_DIR}/docs/${doc}" text)
  # Only whole names: none may follow a letter, digit, "_", "." or "-".
  foreach(other IN LISTS packaged_docs)
    string(REGEX REPLACE "\\.md$" "" stem "${other}")
    string(REGEX REPLACE "([^A-Za-z0-9_.-])${stem}\\.md" "\\1${stem}.txt" text "${text}")
  endforeach()
  # Notes for the writers (<!-- ... --> on lines of their own) stay out of
  # the text users read.
  string(REGEX REPLACE "\n[ \t]*<!--[^\n]*-->[ \t]*\n" "\n" text "${text}")
  to_line_end(text)
  string(REGEX REPLACE "\\.md$" ".txt" target "${doc}")
  file(WRITE "${root}/docs/${target}" "${text}")
endforeach()
list(LENGTH packaged_docs count)
message(STATUS "README.txt and ${count} documents as text, links to the packaged names")

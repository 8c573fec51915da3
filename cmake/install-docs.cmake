# Install step: README.md and docs/*.md become README.txt and docs/*.txt in
# the package, and every mention of one of these names inside them (links such
# as [format](docs/jdlz.md#anchor), `docs/texture-pack.md`, README.md) names
# the packaged .txt file instead, so no reference points at a file the
# package does not have.
# Needs VKR_SOURCE_DIR; writes below $DESTDIR$CMAKE_INSTALL_PREFIX.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB docs RELATIVE "${VKR_SOURCE_DIR}/docs" "${VKR_SOURCE_DIR}/docs/*.md")
set(sources README.md)
foreach(doc IN LISTS docs)
  list(APPEND sources "docs/${doc}")
endforeach()
foreach(source IN LISTS sources)
  file(READ "${VKR_SOURCE_DIR}/${source}" text)
  # Only whole names: none may follow a letter, digit, "_", "." or "-".
  foreach(doc IN LISTS docs ITEMS README.md)
    string(REGEX REPLACE "\\.md$" "" stem "${doc}")
    string(REGEX REPLACE "([^A-Za-z0-9_.-])${stem}\\.md" "\\1${stem}.txt" text "${text}")
  endforeach()
  # Notes for the writers (<!-- ... --> on lines of their own) stay out of
  # the text users read.
  string(REGEX REPLACE "\n[ \t]*<!--[^\n]*-->[ \t]*\n" "\n" text "${text}")
  string(REGEX REPLACE "\\.md$" ".txt" target "${source}")
  file(WRITE "${root}/${target}" "${text}")
endforeach()
list(LENGTH sources count)
message(STATUS "Documents as text, links to the packaged names: ${count} files")

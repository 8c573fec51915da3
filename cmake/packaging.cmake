# Release packages: `cmake --build --preset win32 --target package` (and
# win64, release) makes vkr-modkit-<version>-<platform>.zip (.tar.gz on
# Linux) that a user unpacks and runs as it is:
#
#   carkit.exe  texforge.exe          the programs (Windows)
#   carkit-cli  texforge-cli  jdlz    the command-line tools
#   make-fake-game                    a practice game folder to try mods on
#   mod/                              the example mod, beside carkit
#   textures/                         example DDS textures, beside texforge
#   README.txt  docs/*.txt            the documentation for players and mod
#                                     authors as plain text, its links
#                                     naming the .txt files; Windows line
#                                     ends in the Windows packages
#   man/man1/*.1                      the tools' manual pages (Linux)
#   completion/vkr-modkit.bash        their bash completion (Linux)
#   SHA256SUMS.txt                    checksums of every other file
#                                     (sha256sum -c SHA256SUMS.txt)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VKR_PACKAGE_PLATFORM win64)
  else()
    set(VKR_PACKAGE_PLATFORM win32)
  endif()
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" VKR_PACKAGE_PLATFORM)
endif()

set(vkr_programs carkit-cli texforge-cli jdlz make-fake-game)
if(TARGET carkit AND TARGET texforge)
  list(PREPEND vkr_programs carkit texforge)
endif()
install(TARGETS ${vkr_programs} RUNTIME DESTINATION .)
install(DIRECTORY examples/mod/ DESTINATION mod)
install(DIRECTORY examples/textures/ DESTINATION textures)
# The README's pictures, which its text links to.
install(DIRECTORY docs/screenshots/ DESTINATION docs/screenshots)
if(VKR_MAN_PAGES)
  install(FILES ${VKR_MAN_PAGES} DESTINATION man/man1)
  install(FILES ${VKR_BASH_COMPLETION} DESTINATION completion)
endif()
set(vkr_line_end lf)
if(WIN32)
  set(vkr_line_end crlf)
endif()
install(CODE "set(VKR_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\nset(VKR_TEXT_LINE_END ${vkr_line_end})")
install(SCRIPT cmake/install-docs.cmake)
# Last: every rule above has put its file in place.
install(SCRIPT cmake/write-checksums.cmake)

set(CPACK_PACKAGE_NAME vkr-modkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vkr-modkit")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Car mod installer and texture compiler for VKR:Umbral")
set(CPACK_PACKAGE_FILE_NAME vkr-modkit-${PROJECT_VERSION}-${VKR_PACKAGE_PLATFORM})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
# One folder named like the package holds everything.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Release packages: `cmake --build --preset win32 --target package` (and
# win64, release) makes build/<preset>/packages/
# vkr-modkit-<version>-<platform>.zip (.tar.gz on Linux), which a user
# unpacks and runs as it is:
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

# The archive, made by make-package.cmake from what the rules above install:
# the same bytes from the same commit in any build folder, at any time.
set(vkr_package_name vkr-modkit-${PROJECT_VERSION}-${VKR_PACKAGE_PLATFORM})
set(vkr_package_format tar.gz)
set(vkr_package_strip ON)
if(WIN32)
  set(vkr_package_format zip)
  # Linked stripped (CMakeLists.txt): strip would put the time into the PE header.
  set(vkr_package_strip OFF)
endif()
# A build folder from before, when CPack made the archives, still holds its
# configuration, and CMake keeps the name "package" for CPack while it is there.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DNAME=${vkr_package_name} -DFORMAT=${vkr_package_format} -DSTRIP=${vkr_package_strip} -DOUTPUT_DIR=${CMAKE_BINARY_DIR}/packages
          -P ${PROJECT_SOURCE_DIR}/cmake/make-package.cmake
  COMMENT "Release package ${vkr_package_name}.${vkr_package_format}"
  VERBATIM)
# What the install takes from the build.
add_dependencies(package ${vkr_programs})
if(VKR_MAN_PAGES)
  add_dependencies(package man bash-completion)
endif()

# Sourced by the Wine test scripts: what differs between the two Windows
# builds. With VKR_WINE_WIDTH set to win32 (the shipped build) or win64 it
# sets:
#   width       win32 or win64
#   win_bin     the build's programs
#   wine        the Wine loader for that width (the 32-bit one comes with
#               wine32:i386, the 64-bit one with wine64)
#   mingw_cxx   the cross compiler that builds the test helpers: a helper
#               that reads another process's memory must share its width
#   out         this width's folder for the prefix, sandboxes and logs
#   WINEARCH, WINEPREFIX (unless already set), WINEDEBUG, WINEDLLOVERRIDES
width=${VKR_WINE_WIDTH:-win64}
case $width in
  win32)
    wine=/usr/lib/wine/wine
    mingw_cxx=i686-w64-mingw32-g++-posix
    ;;
  win64)
    wine=/usr/lib/wine/wine64
    mingw_cxx=x86_64-w64-mingw32-g++-posix
    ;;
  *)
    echo "VKR_WINE_WIDTH must be win32 or win64, not $width" >&2
    exit 2
    ;;
esac
wineserver=/usr/lib/wine/wineserver
win_bin=$root/build/$width/bin
out=$root/build/wine-tests/$width
export WINEARCH=$width
export WINEPREFIX=${WINEPREFIX:-$out/prefix}
export WINEDEBUG=-all
# No Mono or Gecko download prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="

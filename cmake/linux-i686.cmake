# 32-bit x86 Linux with the host GCC (Debian's g++-multilib). The kernel of
# the build machine need not run 32-bit programs: the tests run them through
# qemu-i386 (Debian's qemu-user) as the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 has been in every x86 processor since 2003; the JDLZ decoder's fast
# loop uses it on 32-bit builds too. Floating point in SSE registers as on
# 64-bit builds, not the x87 unit's wider ones, so a picture encodes to the
# same bytes on every build.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
find_program(VKR_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VKR_QEMU_I386})

# The part of the two Windows cross toolchains that does not depend on the bitness: Debian's
# mingw-w64 with the posix thread model (so std::mutex and std::thread exist), programs and DLLs
# linked statically (libgcc, libstdc++, winpthread) so they run under Wine without extra runtime
# DLLs, and tests run through scripts/wine-run, whose 64-bit Wine prefix runs 32-bit programs too.
# The including toolchain file sets ZEP_MINGW_HOST, CMAKE_SYSTEM_PROCESSOR and
# ZEP_WIDL_IMPORT_DIR (where widl finds the type libraries an IDL imports: Wine's of that bitness).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZEP_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEP_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEP_MINGW_HOST}-windres)
set(ZEP_WIDL ${ZEP_MINGW_HOST}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEP_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

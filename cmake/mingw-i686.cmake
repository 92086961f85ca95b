# Cross toolchain for 32-bit Windows with Debian's mingw-w64 (posix thread model, so std::mutex and
# std::thread exist). Programs and DLLs link libgcc, libstdc++ and winpthread statically and run under
# Wine without extra runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZEP_MINGW_HOST i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEP_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEP_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEP_MINGW_HOST}-windres)
set(ZEP_WIDL ${ZEP_MINGW_HOST}-widl)
# Where widl finds the type libraries an IDL imports (stdole2.tlb): Wine's of this bitness.
set(ZEP_WIDL_IMPORT_DIR /usr/lib/i386-linux-gnu/wine/i386-windows)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEP_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run through this wrapper, which uses a 64-bit Wine prefix (it runs 32-bit programs too).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

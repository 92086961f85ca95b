# Cross toolchain for 32-bit Windows (cmake/MingwToolchain.cmake holds what both bitnesses share).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEP_MINGW_HOST i686-w64-mingw32)
set(ZEP_WIDL_IMPORT_DIR /usr/lib/i386-linux-gnu/wine/i386-windows)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# Cross toolchain for 64-bit Windows (cmake/MingwToolchain.cmake holds what both bitnesses share).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEP_MINGW_HOST x86_64-w64-mingw32)
set(ZEP_WIDL_IMPORT_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

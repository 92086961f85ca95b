# Third-party dependencies for both targets.
#  native:  Debian's packages (pkg-config for FFmpeg, LAME and opencore-amr; GTest and benchmark).
#  Windows: the static mingw builds that scripts/setup caches, mingw zlib, and
#           GoogleTest built from the source that Debian's libgtest-dev ships.

set(ZEP_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "The shared folder (real-world movies)")

if(WIN32)
  # The mingw libraries that this checkout's own scripts/setup-mingw-deps makes: its cache key covers
  # the library versions and the script, so checkouts whose scripts differ never link each other's.
  # ZEP_MINGW_PREFIX names another prefix instead. (ZEP_MINGW_DEPS, the cache entry of older build
  # folders that named the newest build, is dropped.)
  unset(ZEP_MINGW_DEPS CACHE)
  set(ZEP_MINGW_PREFIX "" CACHE PATH "mingw builds of FFmpeg, LAME, opencore-amr, dav1d (default: this checkout's)")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/setup-mingw-deps)
  if(ZEP_MINGW_PREFIX)
    set(zep_mingw_prefix ${ZEP_MINGW_PREFIX})
  else()
    set(zep_deps_cache /var/cache/zep-deps)
    if(DEFINED ENV{ZEP_DEPS_CACHE})
      set(zep_deps_cache $ENV{ZEP_DEPS_CACHE})
    endif()
    execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/setup-mingw-deps --print-root ${zep_deps_cache}
                    OUTPUT_VARIABLE zep_mingw_root OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(zep_mingw_prefix ${zep_mingw_root}/prefix)
  endif()
  message(STATUS "mingw libraries: ${zep_mingw_prefix}")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZEP_GTEST_LIBS GTest::gtest GTest::gmock)
  find_package(ZLIB REQUIRED)

  # zep::ffmpeg etc. as imported static libraries of the mingw build.
  function(zep_mingw_static name)
    add_library(zep_dep_${name} STATIC IMPORTED GLOBAL)
    set_target_properties(zep_dep_${name} PROPERTIES
      IMPORTED_LOCATION ${zep_mingw_prefix}/lib/lib${name}.a
      INTERFACE_INCLUDE_DIRECTORIES ${zep_mingw_prefix}/include)
  endfunction()
  if(EXISTS ${zep_mingw_prefix}/lib/libavcodec.a)
    foreach(lib avcodec swscale swresample avutil mp3lame opencore-amrnb dav1d)
      zep_mingw_static(${lib})
    endforeach()
    add_library(zep_ffmpeg INTERFACE)
    target_link_libraries(zep_ffmpeg INTERFACE zep_dep_avcodec zep_dep_swscale zep_dep_swresample
      zep_dep_mp3lame zep_dep_opencore-amrnb zep_dep_dav1d zep_dep_avutil ZLIB::ZLIB bcrypt ws2_32
      secur32 ole32 user32)
    add_library(zep_lame INTERFACE)
    target_link_libraries(zep_lame INTERFACE zep_dep_mp3lame)
    add_library(zep_amrnb INTERFACE)
    target_link_libraries(zep_amrnb INTERFACE zep_dep_opencore-amrnb)
  else()
    message(FATAL_ERROR "mingw FFmpeg build missing in ${zep_mingw_prefix}: run scripts/setup")
  endif()
else()
  find_package(GTest REQUIRED)
  set(ZEP_GTEST_LIBS GTest::gtest GTest::gmock)
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZEP_AV REQUIRED IMPORTED_TARGET libavcodec libavutil libswresample libswscale)
  add_library(zep_ffmpeg INTERFACE)
  target_link_libraries(zep_ffmpeg INTERFACE PkgConfig::ZEP_AV)
  find_library(ZEP_LAME_LIB mp3lame REQUIRED)
  add_library(zep_lame INTERFACE)
  target_link_libraries(zep_lame INTERFACE ${ZEP_LAME_LIB})
  pkg_check_modules(ZEP_AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)
  add_library(zep_amrnb INTERFACE)
  target_link_libraries(zep_amrnb INTERFACE PkgConfig::ZEP_AMRNB)
  if(ZEP_BENCH)
    find_package(benchmark REQUIRED)
    find_library(ZEP_YUV_LIB yuv REQUIRED)
  endif()
endif()

# A gtest main shared by every test program (plain gtest_main, plus COM initialisation on the thread).
add_library(zep_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cpp)
target_link_libraries(zep_gtest_main PUBLIC ${ZEP_GTEST_LIBS})
target_include_directories(zep_gtest_main PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)

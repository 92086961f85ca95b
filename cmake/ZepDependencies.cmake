# Third-party dependencies for both targets.
#  native:  the static FFmpeg that scripts/setup builds from Debian's source package; Debian's
#           packages for the rest (LAME, opencore-amr, dav1d, OpenH264, zlib, GTest, benchmark,
#           libyuv).
#  Windows: the static mingw builds that scripts/setup caches, mingw zlib, and
#           GoogleTest built from the source that Debian's libgtest-dev ships.

set(ZEP_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "The shared folder (real-world movies)")

# zep_setup_prefix(<var> <script> [<target>]): the prefix that this checkout's own scripts/<script>
# builds into for target (it prints its cache folder, keyed by its versions and its build steps,
# without building anything), so that checkouts whose scripts differ never link each other's builds.
function(zep_setup_prefix var script)
  set(cache /var/cache/zep-deps)
  if(DEFINED ENV{ZEP_DEPS_CACHE})
    set(cache $ENV{ZEP_DEPS_CACHE})
  endif()
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/${script} --print-root ${cache} ${ARGN}
                  OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${var} ${root}/prefix PARENT_SCOPE)
endfunction()

if(WIN32)
  # The build's bitness, which scripts/wine-run reads to run the system programs (regsvr32, reg,
  # cscript) of the same bitness.
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(ZEP_WINDOWS_BITS ${bits} CACHE INTERNAL "Bitness of the Windows build")
  # In a 64-bit build, the 32-bit build beside it (scripts/test names it): the tests that install
  # both servers side by side, and the distributable of both, then run here.
  set(ZEP_WINDOWS_PEER_BUILD "" CACHE PATH "The 32-bit Windows build beside this 64-bit one")
  # The mingw libraries that this checkout's own scripts/setup-mingw-deps makes.
  # ZEP_MINGW_PREFIX names another prefix instead. (ZEP_MINGW_DEPS, the cache entry of older build
  # folders that named the newest build, is dropped.)
  unset(ZEP_MINGW_DEPS CACHE)
  set(ZEP_MINGW_PREFIX "" CACHE PATH "mingw builds of FFmpeg, LAME, opencore-amr, dav1d, OpenH264 (default: this checkout's)")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/setup-mingw-deps)
  if(ZEP_MINGW_PREFIX)
    set(zep_mingw_prefix ${ZEP_MINGW_PREFIX})
  else()
    zep_setup_prefix(zep_mingw_prefix setup-mingw-deps ${CMAKE_SYSTEM_PROCESSOR})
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
    foreach(lib avcodec swscale swresample avutil mp3lame opencore-amrnb dav1d openh264)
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
    add_library(zep_openh264 INTERFACE)
    target_link_libraries(zep_openh264 INTERFACE zep_dep_openh264)
  else()
    message(FATAL_ERROR "mingw FFmpeg build missing in ${zep_mingw_prefix}: run scripts/setup")
  endif()
else()
  find_package(GTest REQUIRED)
  set(ZEP_GTEST_LIBS GTest::gtest GTest::gmock)
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  # FFmpeg: the static, position-independent build that this checkout's own
  # scripts/setup-native-ffmpeg makes (only the codecs we use), linked into each codec module with
  # its symbols kept inside the module. Debian's shared libavcodec would bring in about a hundred
  # libraries whose loading took longer than opening a movie. LAME, opencore-amr and dav1d are
  # Debian's shared libraries (each needs only the C library).
  # ZEP_NATIVE_FFMPEG_PREFIX names another prefix instead.
  set(ZEP_NATIVE_FFMPEG_PREFIX "" CACHE PATH "static native FFmpeg build (default: this checkout's)")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/scripts/setup-native-ffmpeg ${CMAKE_SOURCE_DIR}/scripts/setup-mingw-deps)
  if(ZEP_NATIVE_FFMPEG_PREFIX)
    set(zep_av_prefix ${ZEP_NATIVE_FFMPEG_PREFIX})
  else()
    zep_setup_prefix(zep_av_prefix setup-native-ffmpeg)
  endif()
  if(NOT EXISTS ${zep_av_prefix}/lib/libavcodec.a)
    message(FATAL_ERROR "native FFmpeg build missing in ${zep_av_prefix}: run scripts/setup")
  endif()
  message(STATUS "native FFmpeg: ${zep_av_prefix}")
  find_library(ZEP_LAME_LIB mp3lame REQUIRED)
  pkg_check_modules(ZEP_AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)
  pkg_check_modules(ZEP_DAV1D REQUIRED IMPORTED_TARGET dav1d)
  # OpenH264, the H.264 encoder, is Debian's shared library (it needs only the C++ library).
  pkg_check_modules(ZEP_OPENH264 REQUIRED IMPORTED_TARGET openh264)
  add_library(zep_openh264 INTERFACE)
  target_link_libraries(zep_openh264 INTERFACE PkgConfig::ZEP_OPENH264)
  set(zep_av_archives)
  foreach(lib avcodec swscale swresample avutil)
    add_library(zep_dep_${lib} STATIC IMPORTED GLOBAL)
    set_target_properties(zep_dep_${lib} PROPERTIES
      IMPORTED_LOCATION ${zep_av_prefix}/lib/lib${lib}.a
      INTERFACE_INCLUDE_DIRECTORIES ${zep_av_prefix}/include)
    list(APPEND zep_av_archives lib${lib}.a)
  endforeach()
  find_package(Threads REQUIRED)
  add_library(zep_ffmpeg INTERFACE)
  target_link_libraries(zep_ffmpeg INTERFACE zep_dep_avcodec zep_dep_swscale zep_dep_swresample
    zep_dep_avutil PkgConfig::ZEP_DAV1D ${ZEP_LAME_LIB} PkgConfig::ZEP_AMRNB ZLIB::ZLIB Threads::Threads m)
  # Each module keeps its own copy: none of FFmpeg's functions is exported from it, so neither
  # module's calls can bind to the other's copy.
  list(JOIN zep_av_archives ":" zep_av_archives)
  target_link_options(zep_ffmpeg INTERFACE "LINKER:--exclude-libs,${zep_av_archives}")
  add_library(zep_lame INTERFACE)
  target_link_libraries(zep_lame INTERFACE ${ZEP_LAME_LIB})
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

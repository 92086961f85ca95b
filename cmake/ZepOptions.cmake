# Compiler options for our own targets: zep_target_options(<target>).
# Third-party code (GoogleTest built from source) does not get -Werror.

set(ZEP_COMMON_FLAGS -msse2)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  # x87 excess precision would make float results differ from the x86-64 build.
  list(APPEND ZEP_COMMON_FLAGS -mfpmath=sse)
endif()
add_compile_options(${ZEP_COMMON_FLAGS})

# With clang, the fuzz targets are libFuzzer programs: every library of ours they link is built with
# the fuzzer's coverage instrumentation, so that it steers by the paths taken in the whole pipeline.
option(ZEP_FUZZ "Build the fuzz targets" OFF)
if(ZEP_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT WIN32)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ZEP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A ThreadSanitizer build (clang; scripts/soak tsan): every library of ours instrumented, FFmpeg's
# static libraries as they are (their own threads synchronise through the intercepted pthread calls).
option(ZEP_TSAN "Build with the thread sanitizer" OFF)
if(ZEP_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(zep_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE
                                                 _WIN32_WINNT=0x0601)
  endif()
endfunction()

# zep_gtest(<name> [COM] SOURCES ... LIBS ...): a GoogleTest program registered as one CTest test. It
# writes its results as XML under <build>/test-results, which scripts/test counts case by case. With
# COM, its main thread enters a single-threaded apartment first (CoInitializeEx), as a host would.
# The longest a test that runs under Wine may take (its CTest TIMEOUT, given by zep_gtest and by each
# script test that runs the build's programs). The slowest Wine test programs take some 90 s on a
# loaded machine with two suites beside them (container_test, reading_test) and most a few seconds;
# a program whose Wine server went away sleeps forever, so a hang should cost minutes, not the
# quarter of an hour of CTest's default.
set(ZEP_WINE_TEST_TIMEOUT 300)

function(zep_gtest name)
  cmake_parse_arguments(ARG "COM" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zep_target_options(${name})
  if(ARG_COM)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zep_com_gtest_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zep_gtest_main)
  endif()
  # A relative report path, so that the Windows programs under Wine write it as well.
  add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:test-results/${name}.xml
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # Under Wine a program's longer timeout (a sanitizer build's need) gives way to the Wine one.
  if(WIN32 AND ARG_TIMEOUT GREATER ZEP_WINE_TEST_TIMEOUT)
    set(ARG_TIMEOUT ${ZEP_WINE_TEST_TIMEOUT})
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-results)
  set(environment "ZEP_SHARED_DIR=${ZEP_SHARED_DIR};ZEP_BUILD_DIR=${CMAKE_BINARY_DIR}")
  # A temporary folder of each Windows program's own (relative, so that the program under Wine finds
  # it; its main function points TMP and TEMP at it): the prefix's Temp folder is shared by every
  # program running beside it, and some tests count the temporary files they leave.
  if(WIN32)
    list(APPEND environment "ZEP_TEST_TEMP=temporary/${name}")
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/temporary/${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS gtest
    ENVIRONMENT "${environment}")
endfunction()

# zep_no_undefined_symbols(<target>): a shared module of ours links only when every symbol it uses
# is resolved. Not with clang's sanitizers, whose runtimes go into programs only and leave their
# symbols for the program to resolve.
function(zep_no_undefined_symbols target)
  if(NOT ((ZEP_SANITIZE OR ZEP_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# zep_com_module(<target> SOURCES ... LIBS ...): a module of COM classes (DllGetClassObject and
# friends, declared with ZEP_EXPORT). On Windows a DLL with undecorated exports; on Linux a shared
# library with only the exported entry points visible. Both land in the build's bin folder, where
# class activation and run-time loading look for them.
function(zep_com_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  zep_target_options(${target})
  target_link_libraries(${target} PRIVATE zep_platform ${ARG_LIBS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  else()
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    zep_no_undefined_symbols(${target})
  endif()
endfunction()

# zep_require_codec_components(<list-var>): tests that create the codec components through class
# activation need them registered. On Windows one CTest setup step registers the DLL in the build's
# Wine prefix (regsvr32, as an installation would); its fixture name is appended to <list-var>. On
# Linux activation finds the module beside the test program and nothing is needed.
function(zep_require_codec_components var)
  if(WIN32)
    get_property(defined GLOBAL PROPERTY ZEP_CODEC_REGISTRATION_TEST)
    if(NOT defined)
      add_test(NAME codec_components_register
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run regsvr32 /s $<TARGET_FILE:zep_codec_components>
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(codec_components_register PROPERTIES FIXTURES_SETUP codec_registered TIMEOUT 120)
      set_property(GLOBAL PROPERTY ZEP_CODEC_REGISTRATION_TEST ON)
    endif()
    set(${var} ${${var}} codec_registered PARENT_SCOPE)
  endif()
endfunction()

# zep_program_command(<var> <target>): the command line by which a script test runs a program of the
# build: the program itself, or on Windows the program under scripts/wine-run.
function(zep_program_command var target)
  if(WIN32)
    set(${var} ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${target}> PARENT_SCOPE)
  else()
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()

# zep_require_server(<list-var>): tests that create QuickTimeFile through class activation need the
# server registered. On Windows one CTest setup step registers ZepQuickTimeFile.dll in the build's
# Wine prefix (regsvr32) after the codec components; its fixture name is appended to <list-var>. On
# Linux activation finds the module beside the test program.
function(zep_require_server var)
  zep_require_codec_components(required_codecs)
  if(WIN32 AND TARGET zep_server)
    get_property(defined GLOBAL PROPERTY ZEP_SERVER_REGISTRATION_TEST)
    if(NOT defined)
      add_test(NAME server_register
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run regsvr32 /s $<TARGET_FILE:zep_server>
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(server_register PROPERTIES FIXTURES_SETUP server_registered TIMEOUT 120)
      set_property(GLOBAL PROPERTY ZEP_SERVER_REGISTRATION_TEST ON)
    endif()
    set(${var} ${${var}} ${required_codecs} server_registered PARENT_SCOPE)
  endif()
endfunction()

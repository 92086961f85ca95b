# zep_idl_dispids(<idl> <header>): writes <header>, the dispatch identifiers of the one interface in
# <idl> as a C++ enum (QuickTimeFileDispId: kDisp + the member's name with its first letter raised,
# one entry for a property's get and put), at configure time; a changed IDL configures again. The
# IDL stays the one source of the identifiers on both targets; widl compiles the same file into the
# type library.
# Writes content to header only when it changes, so that configuring again rebuilds nothing.
function(zep_idl_write_header header content)
  if(EXISTS ${header})
    file(READ ${header} old)
  endif()
  if(NOT "${old}" STREQUAL "${content}")
    file(WRITE ${header} "${content}")
  endif()
endfunction()

function(zep_idl_dispids idl header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
  file(READ ${idl} text)
  # Each member: its attributes in brackets (no "]" inside), then "HRESULT name(".
  string(REGEX MATCHALL "\\[[^]]*\\][ \t\r\n]*HRESULT[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" members "${text}")
  set(entries "")
  set(seen "")
  foreach(member IN LISTS members)
    if(NOT member MATCHES "[[ ,]id\\(([0-9]+)\\)")
      message(FATAL_ERROR "${idl}: a member without a dispatch identifier: ${member}")
    endif()
    set(id ${CMAKE_MATCH_1})
    string(REGEX MATCH "HRESULT[ \t]+([A-Za-z_][A-Za-z0-9_]*)" _ "${member}")
    set(name ${CMAKE_MATCH_1})
    if(name IN_LIST seen)
      continue()  # the put of a property whose get came first
    endif()
    list(APPEND seen ${name})
    string(SUBSTRING ${name} 0 1 first)
    string(SUBSTRING ${name} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND entries "    kDisp${first}${rest} = ${id},\n")
  endforeach()
  if(NOT seen)
    message(FATAL_ERROR "${idl}: no members found")
  endif()
  get_filename_component(idl_name ${idl} NAME)
  set(content "// Generated from ${idl_name} by cmake/ZepIdl.cmake at configure time; do not edit.
// The dispatch identifiers of IQuickTimeFile's members, in the IDL's order.
#pragma once

#include \"platform/win32.h\"

namespace zep {

enum QuickTimeFileDispId : DISPID {
${entries}};

}  // namespace zep
")
  zep_idl_write_header(${header} "${content}")
endfunction()

# zep_idl_enums(<idl> <header>): writes <header>, the enumerations of <idl>'s type library as C++
# enumerations of the same names and constants, and every constant in one table
# (kTypeLibraryConstants: enumeration, name, value, in the IDL's order), at configure time. Each
# constant must have its value written out. The component and its tests name profiles and modes as
# a type-library host does, and the tests compare the table with the component's profiles, the docs
# and the compiled type library.
function(zep_idl_enums idl header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
  file(READ ${idl} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  set(space "[ \t\r\n]*")
  set(word "[A-Za-z_][A-Za-z0-9_]*")
  string(REGEX MATCHALL "[ \t\r\n]enum[ \t\r\n]+${word}${space}{[^}]*}" enums "${text}")
  set(declarations "")
  set(table "")
  foreach(enum IN LISTS enums)
    string(REGEX MATCH "enum[ \t\r\n]+(${word})${space}{([^}]*)}" _ "${enum}")
    set(name ${CMAKE_MATCH_1})
    set(body "${CMAKE_MATCH_2}")
    string(REPLACE "," ";" constants "${body}")
    string(APPEND declarations "enum ${name} : LONG {\n")
    foreach(constant IN LISTS constants)
      if(constant MATCHES "^[ \t\r\n]*$")
        continue()
      endif()
      if(NOT constant MATCHES "^${space}(${word})${space}=${space}(-?[0-9]+)${space}$")
        message(FATAL_ERROR "${idl}: a constant of ${name} without its value: ${constant}")
      endif()
      string(APPEND declarations "    ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2},\n")
      string(APPEND table "    {\"${name}\", \"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}},\n")
    endforeach()
    string(APPEND declarations "};\n\n")
  endforeach()
  if(NOT enums)
    message(FATAL_ERROR "${idl}: no enumerations found")
  endif()
  get_filename_component(idl_name ${idl} NAME)
  set(content "// Generated from ${idl_name} by cmake/ZepIdl.cmake at configure time; do not edit.
// The enumerations of the type library, and every constant of them in one table.
#pragma once

#include \"platform/win32.h\"

namespace zep {

${declarations}struct TypeLibraryConstant {
    const char* enumeration;
    const char* name;
    LONG value;
};

inline constexpr TypeLibraryConstant kTypeLibraryConstants[] = {
${table}};

}  // namespace zep
")
  zep_idl_write_header(${header} "${content}")
endfunction()

# COM server DLLs: the IDL through widl, and the DLL with its type library, export file and the
# undecorated names 32-bit callers look up.

# ql_idl(name): ${name}.idl of this folder gives idl/${name}.h, ${name}_i.c and ${name}.tlb in
# the build folder (target ${name}_idl); the folder comes back in ${name}_IDL_DIR.
function(ql_idl name)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/idl)
  file(MAKE_DIRECTORY ${dir})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(widl x86_64-w64-mingw32-widl --win64)
  else()
    set(widl i686-w64-mingw32-widl --win32)
  endif()
  set(outputs ${dir}/${name}.h ${dir}/${name}_i.c ${dir}/${name}.tlb)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${widl} -I/usr/include/wine/wine/windows -L/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
            -h -H ${name}.h -u -U ${name}_i.c -t -T ${name}.tlb ${CMAKE_CURRENT_SOURCE_DIR}/${name}.idl
    WORKING_DIRECTORY ${dir}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.idl
    COMMENT "widl ${name}.idl")
  add_custom_target(${name}_idl DEPENDS ${outputs})
  set(${name}_IDL_DIR ${dir} PARENT_SCOPE)
endfunction()

# ql_com_dll(name sources... LIBS libs...): ${name}.dll from the sources, ${name}.rc (which
# embeds the type library of ql_idl) and ${name}.def (${name}_i686.def for 32 bits).
function(ql_com_dll name)
  cmake_parse_arguments(D "" "" "LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/idl)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
  else()
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${name}_i686.def)
  endif()
  add_library(${name} SHARED ${D_UNPARSED_ARGUMENTS} ${name}.rc ${def})
  add_dependencies(${name} ${name}_idl)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  set_source_files_properties(${name}.rc PROPERTIES OBJECT_DEPENDS ${dir}/${name}.tlb)
  target_include_directories(${name} PRIVATE ${dir})
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${name} PRIVATE -Wl,--kill-at)
  endif()
endfunction()

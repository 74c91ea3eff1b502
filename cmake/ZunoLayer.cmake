# One shared library per layer folder. A layer links only the layers below it;
# --no-undefined makes a call up the order a link error, not a surprise.
function(zuno_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  set(target zuno_${name})
  add_library(${target} SHARED ${sources})
  zuno_moc_follows_glob(${target} "${sources}")
  target_include_directories(${target} PUBLIC ${ZUNO_APP_DIR} ${ZUNO_GENERATED_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  # Not under libFuzzer: clang leaves its sanitizer and coverage runtimes to the executable.
  if(NOT ZUNO_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZUNO_LAYERS ${name})
  if(name MATCHES "^(kit|ui|screens|shell)$")
    zuno_pch(${target} WIDGETS)
  else()
    zuno_pch(${target})
  endif()
  zuno_header_check(${name})
endfunction()

# moc's record of what it read lists only the files it saw last time, so a file
# that a glob finds anew would never reach moc. When the list changes, the
# stamp of the target's moc step goes, and the next build runs that step again.
function(zuno_moc_follows_glob target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${sources}")
    file(WRITE ${list_file} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# Every header of the layer compiles on its own: one generated source per
# header that includes just it, compiled with the layer's flags, never linked.
function(zuno_header_check name)
  # A compile-only check: the plain build makes it, instrumented builds need not.
  if(ZUNO_SANITIZE OR ZUNO_FUZZ)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${ZUNO_APP_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(checks)
  foreach(header ${headers})
    set(check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${header}.cpp)
    # Written only when it changes, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND checks ${check})
  endforeach()
  if(NOT checks)
    return()
  endif()
  set(target zuno_${name}_header_check)
  add_library(${target} OBJECT ${checks})
  target_link_libraries(${target} PRIVATE zuno_${name})
  # A Q_OBJECT header needs no moc here: nothing is linked. Nor is any code
  # run, so it is compiled for speed of compiling.
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_compile_options(${target} PRIVATE -O0 -g0)
endfunction()

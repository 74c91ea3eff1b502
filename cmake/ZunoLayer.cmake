# One shared library per layer folder. A layer links only the layers below it;
# --no-undefined makes a call up the order a link error, not a surprise.
function(zuno_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  set(target zuno_${name})
  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PUBLIC ${ZUNO_APP_DIR} ${ZUNO_GENERATED_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  set_property(GLOBAL APPEND PROPERTY ZUNO_LAYERS ${name})
endfunction()

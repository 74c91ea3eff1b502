# moc follows every #include of a header it reads, through every include folder
# of the target: the standard library, GLib, GStreamer, mpv, protobuf. That
# took three quarters of its time and changed nothing it writes (it needs
# Qt's macros, and our own headers). So it runs through a wrapper that hands it
# only the project's folders and Qt's: every moc file the same, a fourth of the
# CPU time. zuno_moc_reads_less() at the end of the top-level list sets it on
# every target that runs moc.
function(zuno_moc_reads_less)
  get_target_property(ZUNO_MOC_REAL Qt6::moc IMPORTED_LOCATION)
  if(NOT ZUNO_MOC_REAL)
    return()
  endif()
  set(qt_includes)
  foreach(qt_target Qt6::Core Qt6::Platform)
    if(TARGET ${qt_target})
      get_target_property(dirs ${qt_target} INTERFACE_INCLUDE_DIRECTORIES)
      list(APPEND qt_includes ${dirs})
    endif()
  endforeach()
  set(patterns)
  foreach(dir ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${qt_includes})
    string(APPEND patterns "|\"-I${dir}\"|\"-I${dir}/\"*")
  endforeach()
  string(SUBSTRING "${patterns}" 1 -1 ZUNO_MOC_KEEP)
  set(wrapper ${PROJECT_BINARY_DIR}/zuno_moc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zuno_moc.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  zuno_moc_set_in(${PROJECT_SOURCE_DIR} ${wrapper})
endfunction()

function(zuno_moc_set_in dir wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    zuno_moc_set_in(${subdir} ${wrapper})
  endforeach()
endfunction()

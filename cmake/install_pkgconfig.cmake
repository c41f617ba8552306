# Runs inside `cmake --install`: writes kqapi.pc for the prefix of this
# install and installs it. Folders given relative to the prefix are written
# relative to ${prefix}, so the file reads as pkg-config files usually do.
# In: KQ_PC_TEMPLATE, KQ_PC_STAGED, KQ_LIBDIR, KQ_INCLUDEDIR, KQ_VERSION.
set(KQ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${KQ_${kind}}")
    set(KQ_PC_${kind} "${KQ_${kind}}")
  else()
    set(KQ_PC_${kind} "\${prefix}/${KQ_${kind}}")
  endif()
endforeach()
configure_file("${KQ_PC_TEMPLATE}" "${KQ_PC_STAGED}" @ONLY)

if(IS_ABSOLUTE "${KQ_LIBDIR}")
  set(destination "${KQ_LIBDIR}/pkgconfig")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${KQ_LIBDIR}/pkgconfig")
endif()
# file(INSTALL) adds DESTDIR and records the file in the install manifest.
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${KQ_PC_STAGED}")

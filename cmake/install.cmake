# What `cmake --install` puts where: the shared library with its version
# links, the message catalogue, every public header (the ones under include/ and the generated ones,
# taken by folder so that new headers need no edit here), a CMake package, a
# pkg-config file and the example's source. Only the shared library is
# installed: the static one exists for the tests. Included from src/, where
# the library target and the folder of generated code are defined.
include(CMakePackageConfigHelpers)

set(KQ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kqapi)

install(TARGETS kqapi EXPORT kqapiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime
    NAMELINK_COMPONENT Development)
# The message catalogue, where the library looks for it (see
# src/platform/catalog.h).
install(FILES ${KQ_CATALOG_FILE}
  DESTINATION ${KQ_CATALOG_INSTALL_DIR}
  COMPONENT Runtime)
# kq/ of the generated headers merges with kq/ of the hand-written ones.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ ${KQ_GENERATED_DIR}/kq
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development
  FILES_MATCHING PATTERN "*.h")

# The library links its runtime dependencies privately and no public header
# includes theirs, so a consumer needs nothing but the imported target.
install(EXPORT kqapiTargets
  NAMESPACE kqapi::
  DESTINATION ${KQ_PACKAGE_DIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kqapiConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kqapiConfig.cmake
  INSTALL_DESTINATION ${KQ_PACKAGE_DIR})
# The SONAME changes with the major version, so only that must match.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kqapiConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/kqapiConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/kqapiConfigVersion.cmake
  DESTINATION ${KQ_PACKAGE_DIR}
  COMPONENT Development)

# The pkg-config file names absolute folders, so it is written when the
# install runs, for the prefix it runs with (`cmake --install --prefix`).
install(CODE "
  set(KQ_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/kqapi.pc.in\")
  set(KQ_PC_STAGED \"${CMAKE_CURRENT_BINARY_DIR}/kqapi.pc\")
  set(KQ_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(KQ_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(KQ_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_pkgconfig.cmake\")"
  COMPONENT Development)

# The example and a project file that builds it against the installed package.
file(GLOB KQ_EXAMPLE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.c)
install(FILES ${KQ_EXAMPLE_SOURCES} ${PROJECT_SOURCE_DIR}/examples/standalone/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT Development)

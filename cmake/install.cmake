# `cmake --install` (make install): the shared library, the public headers, the tool with its
# manual page and bash completion, a CMake package (find_package(vekimage) gives the imported
# target vekimage::vekimage) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS vekimage EXPORT vekimageTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The tool finds the library next to its own folder wherever the install lies.
set_target_properties(vekimage_tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS vekimage_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vekimage DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The tool's manual page, and its bash completion made by the tool from its own command line.
install(FILES ${PROJECT_SOURCE_DIR}/tools/vekimage.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vekimage.bash
  COMMAND sh -c "\"$1\" --bash-completion > \"$2\"" sh $<TARGET_FILE:vekimage_tool> ${CMAKE_CURRENT_BINARY_DIR}/vekimage.bash
  DEPENDS vekimage_tool VERBATIM)
add_custom_target(vekimage_completion ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vekimage.bash)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vekimage.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vekimage)

set(VEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vekimage)
install(EXPORT vekimageTargets NAMESPACE vekimage:: DESTINATION ${VEK_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vekimageConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vekimageConfig.cmake INSTALL_DESTINATION ${VEK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vekimageConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vekimageConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/vekimageConfigVersion.cmake
  DESTINATION ${VEK_CMAKE_DIR})

# The pkg-config file finds the prefix from where it lies, so an install moved or made with
# `--prefix` still works.
file(RELATIVE_PATH VEK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vekimage.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vekimage.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vekimage.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

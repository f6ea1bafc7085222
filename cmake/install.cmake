# Install rules, the CMake package and the release archive: included by the top file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
install(TARGETS WIN32_REG RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE EXCLUDE_FROM_ALL)
install(TARGETS tessel-reg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tessel_host EXPORT TesselTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The host's headers in include/, the contract's in include/win32_reg/ (its file set): the
# package's targets add both.
install(DIRECTORY host/include/tessel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS win32_reg_contract EXPORT TesselTargets
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/win32_reg)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
set(TESSEL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessel)
install(EXPORT TesselTargets NAMESPACE Tessel:: DESTINATION ${TESSEL_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TesselConfig.cmake.in
    ${CMAKE_BINARY_DIR}/generated/TesselConfig.cmake INSTALL_DESTINATION ${TESSEL_PACKAGE_DIR}
    PATH_VARS CMAKE_INSTALL_BINDIR)
# Another major version is refused.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/TesselConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/TesselConfig.cmake
              ${CMAKE_BINARY_DIR}/generated/TesselConfigVersion.cmake
        DESTINATION ${TESSEL_PACKAGE_DIR})

# The release archive: cmake --build build --target package (or scripts/release).
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME WIN32_REG)
set(CPACK_PACKAGE_FILE_NAME WIN32_REG-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

# `cmake --install` gives the products, their headers, one CMake package and a pkg-config file for each; for
# Windows also each DLL's module-definition file.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}")
set(version_file "${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake")
write_basic_package_version_file("${version_file}" COMPATIBILITY SameMajorVersion)
install(FILES "${version_file}" DESTINATION "${package_dir}")
install(EXPORT products NAMESPACE TPZ:: FILE ${PROJECT_NAME}Config.cmake DESTINATION "${package_dir}")

function(tpz_install_product name)
    add_library(TPZ::${name} ALIAS ${name})
    install(TARGETS ${name} EXPORT products INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
    if(WIN32)
        # Beside the import library, for hosts that make their own with another toolchain.
        install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/exports.def" DESTINATION "${CMAKE_INSTALL_LIBDIR}"
                RENAME ${name}.def)
    endif()

    file(RELATIVE_PATH up_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/product.pc.in" ${name}.pc @ONLY)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${name}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endfunction()

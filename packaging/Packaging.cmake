# What a system install holds besides the programs, the desktop entry and the icons (their
# own folders install those), and the Debian package made from it:
#   cd build && cpack -G DEB      ->  tessaly_<version>_amd64.deb

set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# Man pages and the changelog are installed compressed, without a time stamp in the gzip
# header, so that the same sources give the same package.
set(compressed_files)
foreach(source IN ITEMS man/tessaly.1 man/tessaly-cli.1 changelog)
  get_filename_component(name ${source} NAME)
  set(output ${packaging_out}/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9 -n -c ${packaging_dir}/${source} > ${output}
                     DEPENDS ${packaging_dir}/${source} VERBATIM)
  list(APPEND compressed_files ${output})
endforeach()
add_custom_target(tessaly_packaging_files ALL DEPENDS ${compressed_files})

install(FILES ${packaging_out}/tessaly.1.gz ${packaging_out}/tessaly-cli.1.gz
        DESTINATION share/man/man1)
install(FILES ${packaging_out}/changelog.gz ${packaging_dir}/copyright DESTINATION share/doc/tessaly)
install(FILES ${packaging_dir}/completion/tessaly-cli
        DESTINATION share/bash-completion/completions)
install(FILES ${packaging_dir}/tessaly.metainfo.xml DESTINATION share/metainfo)

set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "Tessaly developers")
set(CPACK_PACKAGE_CONTACT "Tessaly developers <maintainers@tessaly.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change one cell in every Excel workbook under a folder")
set(CPACK_PACKAGE_DESCRIPTION "\
Tessaly walks a folder tree and changes the same cell of the first sheet
in every Excel workbook (.xls or .xlsx/.xlsm) it finds: find and replace
in its text, empty it, remove a text from it, set it, or put a text in
front or behind. Each workbook is saved in place safely, optionally
backed up or moved out, and one result line per workbook is listed. It
has its own workbook engine, so no office suite is needed.

The package holds the window program tessaly and the command-line
program tessaly-cli for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese faces and Qt's own dialogs in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The Windows program as its installer and its portable zip carry it: one folder with the
# program, the tick it reads from its working folder, and only the DLLs it loads, stripped.
# cmake --build build-windows --target package
install(TARGETS tamakazu RUNTIME DESTINATION .)
install(FILES assets/tamakazu.wav DESTINATION .)
# Qt's DLLs, its Windows platform and style, and MinGW's C++ runtime, as
# cmake/windowsruntime.cmake finds them for the build folder; not Qt Test or the offscreen
# platform, which only the tests load.
install(FILES ${tamakazu_qt_bin}/Qt6Core.dll ${tamakazu_qt_bin}/Qt6Gui.dll
    ${tamakazu_qt_bin}/Qt6Widgets.dll ${tamakazu_mingw_dlls} DESTINATION .)
install(FILES ${tamakazu_qt_prefix}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${tamakazu_qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
# CMake strips the targets it installs; the DLLs copied in come with their symbols.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        foreach(dll IN LISTS dlls)
            execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${dll}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
")

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME tamakazu)
set(CPACK_PACKAGE_VENDOR "白樫のソフト")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tamakazu)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tamakazu)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_DISPLAY_NAME "タマカズ")
set(CPACK_NSIS_PACKAGE_NAME "タマカズ")
set(CPACK_NSIS_URL_INFO_ABOUT "https://tamakazu.example.org/")
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_TAMAKAZU_ICON ${PROJECT_SOURCE_DIR}/assets/icons/tamakazu.ico)
# Our own installer script (assets/windows/NSIS.template.in) in place of CPack's.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/assets/windows)
include(CPack)

if(BUILD_TESTING)
    # The program file's resources, read back; the installer and the zip, tried under Wine.
    add_test(NAME programfile COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/programfile_win.py
        $<TARGET_FILE:tamakazu> ${PROJECT_SOURCE_DIR}/assets/icons/window-icons.rgba)
    add_test(NAME installer COMMAND ${PROJECT_SOURCE_DIR}/tests/package_win.sh ${PROJECT_BINARY_DIR}
        ${PROJECT_SOURCE_DIR} ${TAMAKAZU_PRESET})
    tamakazu_serial(package installer)
    tamakazu_label(package programfile)
endif()

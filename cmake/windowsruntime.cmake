# What the Windows programs of the build run with, copied beside them: Qt's DLLs and the plugins
# the program loads (the Windows platform and style; the offscreen platform for the tests), and
# the MinGW runtime of the compiler that built them.
get_target_property(tamakazu_qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(tamakazu_qt_bin ${tamakazu_qt_core} DIRECTORY)
get_filename_component(tamakazu_qt_prefix ${tamakazu_qt_bin} DIRECTORY)
set(tamakazu_qt_dlls Core Gui Widgets)
if(BUILD_TESTING)
    list(APPEND tamakazu_qt_dlls Test)
endif()
list(TRANSFORM tamakazu_qt_dlls PREPEND ${tamakazu_qt_bin}/Qt6)
list(TRANSFORM tamakazu_qt_dlls APPEND .dll)
set(tamakazu_plugins platforms/qwindows.dll styles/qwindowsvistastyle.dll)
if(BUILD_TESTING)
    list(APPEND tamakazu_plugins platforms/qoffscreen.dll)
endif()

set(tamakazu_mingw_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The compiler does not have ${dll}")
    endif()
    list(APPEND tamakazu_mingw_dlls ${path})
endforeach()

set(tamakazu_runtime_copies)
foreach(file ${tamakazu_qt_dlls} ${tamakazu_mingw_dlls})
    get_filename_component(name ${file} NAME)
    list(APPEND tamakazu_runtime_copies ${PROJECT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${PROJECT_BINARY_DIR}/${name}
        DEPENDS ${file} VERBATIM)
endforeach()
foreach(plugin ${tamakazu_plugins})
    list(APPEND tamakazu_runtime_copies ${PROJECT_BINARY_DIR}/${plugin})
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${plugin}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tamakazu_qt_prefix}/plugins/${plugin}
            ${PROJECT_BINARY_DIR}/${plugin}
        DEPENDS ${tamakazu_qt_prefix}/plugins/${plugin} VERBATIM)
endforeach()
add_custom_target(tamakazu_windows_runtime ALL DEPENDS ${tamakazu_runtime_copies})

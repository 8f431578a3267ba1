# The C++ sources formatted as .clang-format says: every .cpp and .h of each top folder the build
# takes in (one with a CMakeLists.txt; a build folder has none), listed when run, so a new file
# or folder is in at once.
#   cmake -P cmake/format.cmake             formats them (./dev format)
#   cmake -DCHECK=ON -P cmake/format.cmake  fails on one that is not (the format test)
cmake_minimum_required(VERSION 3.21)

get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
file(GLOB folders ${root}/*/CMakeLists.txt)
set(sources)
foreach(folder IN LISTS folders)
    get_filename_component(folder ${folder} DIRECTORY)
    file(GLOB_RECURSE found ${folder}/*.cpp ${folder}/*.h)
    list(APPEND sources ${found})
endforeach()
list(SORT sources)

find_program(CLANG_FORMAT clang-format REQUIRED)
if(CHECK)
    execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Unformatted code (above): ./dev format formats it.")
    endif()
    list(LENGTH sources count)
    message(STATUS "${count} C++ sources formatted as .clang-format says")
else()
    execute_process(COMMAND ${CLANG_FORMAT} -i ${sources} COMMAND_ERROR_IS_FATAL ANY)
endif()

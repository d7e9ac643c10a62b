# libxlsxwriter for the Windows build: Debian's source package of the version the native build
# links (libxlsxwriter-dev), fetched once into the build folder (cmake/fetch-debian-source) and
# compiled here with the cross compiler against Debian's mingw-w64 zlib, so that both builds
# write the same workbooks. Defines the target xlsxwriter.

set(xlsxwriter_dir ${CMAKE_BINARY_DIR}/xlsxwriter)
set(xlsxwriter_source ${xlsxwriter_dir}/source)

execute_process(COMMAND dpkg-query -W -f=\${source:Version} libxlsxwriter-dev
    OUTPUT_VARIABLE xlsxwriter_version ERROR_QUIET RESULT_VARIABLE not_installed)
if(not_installed)
    set(xlsxwriter_version "")  # no native one to match: the newest
endif()
set(xlsxwriter_have "")
if(EXISTS ${xlsxwriter_dir}/source.version)
    file(STRINGS ${xlsxwriter_dir}/source.version xlsxwriter_have LIMIT_COUNT 1)
endif()
if(NOT xlsxwriter_have OR (xlsxwriter_version AND NOT xlsxwriter_have STREQUAL xlsxwriter_version))
    message(STATUS "Fetching Debian's source of libxlsxwriter ${xlsxwriter_version}")
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/cmake/fetch-debian-source libxlsxwriter
            "${xlsxwriter_version}" ${xlsxwriter_dir}
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "libxlsxwriter's source could not be fetched for the Windows build "
            "(see above; scripts/install-deps installs what the fetch needs)")
    endif()
endif()

find_package(ZLIB REQUIRED)

# The library's own build's choices for a static MinGW library: the bundled minizip (which
# Debian's native build takes from the system), the bundled MD5 and temporary files.
file(GLOB xlsxwriter_sources ${xlsxwriter_source}/src/*.c)

# Except that the workbook's file is opened as the library's MSVC build opens it: by its
# UTF-16 name (minizip's iowin32), not by fopen with the name in the ANSI code page, where a
# folder such as "C:\Users\Jürgen 測量" cannot be named. For MinGW the packager hides its
# Win32 branch behind an #undef of _WIN32; it is compiled from a copy without that #undef.
set(xlsxwriter_packager ${xlsxwriter_dir}/packager-win32.c)
file(READ ${xlsxwriter_source}/src/packager.c packager_text)
set(mingw_undef "#ifdef __MINGW32__\n#undef _WIN32\n#endif")
string(FIND "${packager_text}" "${mingw_undef}" mingw_undef_at)
if(mingw_undef_at LESS 0)
    message(FATAL_ERROR "libxlsxwriter's packager.c no longer hides its Win32 branch from "
        "MinGW as cmake/xlsxwriter-windows.cmake expects: check how it opens the workbook")
endif()
string(REPLACE "${mingw_undef}" "" packager_text "${packager_text}")
# Its own includes are relative to its folder.
string(REPLACE "\"../third_party/" "\"${xlsxwriter_source}/third_party/" packager_text
    "${packager_text}")
set(packager_written "")
if(EXISTS ${xlsxwriter_packager})
    file(READ ${xlsxwriter_packager} packager_written)
endif()
if(NOT packager_written STREQUAL packager_text)
    file(WRITE ${xlsxwriter_packager} "${packager_text}")
endif()
list(REMOVE_ITEM xlsxwriter_sources ${xlsxwriter_source}/src/packager.c)
list(APPEND xlsxwriter_sources ${xlsxwriter_packager}
    ${xlsxwriter_source}/third_party/minizip/iowin32.c)

list(APPEND xlsxwriter_sources
    ${xlsxwriter_source}/third_party/minizip/ioapi.c
    ${xlsxwriter_source}/third_party/minizip/zip.c
    ${xlsxwriter_source}/third_party/tmpfileplus/tmpfileplus.c
    ${xlsxwriter_source}/third_party/md5/md5.c)
add_library(xlsxwriter STATIC ${xlsxwriter_sources})
target_include_directories(xlsxwriter SYSTEM PUBLIC ${xlsxwriter_source}/include)
target_compile_definitions(xlsxwriter PRIVATE NOCRYPT NOUNCRYPT USE_FILE32API)
target_compile_options(xlsxwriter PRIVATE -w)
target_link_libraries(xlsxwriter PUBLIC ZLIB::ZLIB)

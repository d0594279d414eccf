# The Windows build (make windows), cross-built with mingw-w64 by the
# toolchain file cmake/mingw-w64-x86_64.cmake: skarvel.exe with SDL2.dll
# beside it, skarvel-sim.exe, the tests that run under wine, the archive and
# the installer. SDL2 is the project's own build of Debian's source package
# (scripts/build-sdl2-windows), found in SKARVEL_SDL2_PREFIX.
set(SKARVEL_SDL2_PREFIX "${PROJECT_SOURCE_DIR}/build/windows-deps/sdl2"
    CACHE PATH "SDL2 built for Windows (scripts/build-sdl2-windows)")
list(APPEND CMAKE_FIND_ROOT_PATH ${SKARVEL_SDL2_PREFIX})
find_package(SDL2 CONFIG REQUIRED)
# The window's libraries name SDL2 as the other systems' build does.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2)
set(SKARVEL_WINDOW ON)
set(SKARVEL_BOARD OFF)

file(STRINGS ${PROJECT_SOURCE_DIR}/app/version.h SKARVEL_VERSION_LINE
     REGEX "kVersion = \"[0-9.]+\"")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" SKARVEL_VERSION
       "${SKARVEL_VERSION_LINE}")

# The C++ and C run-time libraries and the threads built into each program:
# a program needs only Windows' own DLLs, and SDL2.dll beside it.
add_link_options(-static)
# Windows 10's names of its calls (SHGetKnownFolderPath, BCryptGenRandom).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
# The data files lie beside skarvel.exe, in the archive and installed.
set(SKARVEL_DATA_FROM_BIN ".")

foreach(dir platform host sdl game app programs/skarvel)
  add_subdirectory(${dir})
endforeach()
target_link_libraries(skarvel_platform PRIVATE bcrypt shell32 ole32)
target_link_libraries(skarvel_sdl PRIVATE winmm)
add_subdirectory(tools/sim)
# The soak's invariants, for the golden replays; its program forks, and
# stays a tool of the other systems.
add_subdirectory(tools/soak)
set_target_properties(skarvel-soak PROPERTIES EXCLUDE_FROM_ALL TRUE)

# ---- skarvel.exe: Windows' GUI subsystem (no console window of its own),
# the game's icon, its version and a manifest that makes it DPI-aware.
find_program(SKARVEL_CONVERT NAMES convert REQUIRED)
set(ico ${PROJECT_BINARY_DIR}/windows/skarvel.ico)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND icon_pngs ${PROJECT_SOURCE_DIR}/data/icons/skarvel-${size}.png)
endforeach()
add_custom_command(OUTPUT ${ico}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows
  COMMAND ${SKARVEL_CONVERT} ${icon_pngs} ${ico}
  DEPENDS ${icon_pngs}
  COMMENT "The game's icon for Windows")
add_custom_target(skarvel_icon DEPENDS ${ico})
add_dependencies(skarvel skarvel_icon)
set(SKARVEL_RC_DIR ${PROJECT_BINARY_DIR}/windows)
string(REPLACE "." "," SKARVEL_VERSION_COMMAS "${SKARVEL_VERSION}.0")
configure_file(${PROJECT_SOURCE_DIR}/programs/skarvel/windows/skarvel.rc.in
               ${PROJECT_BINARY_DIR}/windows/skarvel.rc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/programs/skarvel/windows/skarvel.manifest
               ${PROJECT_BINARY_DIR}/windows/skarvel.manifest COPYONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/windows/skarvel.rc
  PROPERTIES OBJECT_DEPENDS "${ico};${PROJECT_BINARY_DIR}/windows/skarvel.manifest")
enable_language(RC)
target_sources(skarvel PRIVATE ${PROJECT_BINARY_DIR}/windows/skarvel.rc)
set_target_properties(skarvel PROPERTIES WIN32_EXECUTABLE TRUE)

# SDL2.dll beside the programs, so that they start from the build folder.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/SDL2.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${SKARVEL_SDL2_PREFIX}/bin/SDL2.dll
          ${PROJECT_BINARY_DIR}/SDL2.dll
  DEPENDS ${SKARVEL_SDL2_PREFIX}/bin/SDL2.dll)
add_custom_target(skarvel_sdl2_dll DEPENDS ${PROJECT_BINARY_DIR}/SDL2.dll)
add_dependencies(skarvel_sdl skarvel_sdl2_dll)

# ---- The archive and the installer in build/windows.
set(SKARVEL_WINDOWS_OUT "${PROJECT_SOURCE_DIR}/build/windows"
    CACHE PATH "Where make windows puts the archive and the installer")
set(stage ${PROJECT_BINARY_DIR}/stage/Skarvel-${SKARVEL_VERSION})
set(zip ${SKARVEL_WINDOWS_OUT}/Skarvel-${SKARVEL_VERSION}-windows-x64.zip)
set(msi ${SKARVEL_WINDOWS_OUT}/Skarvel-${SKARVEL_VERSION}-x64.msi)
set(SKARVEL_MSI ${msi})
list(TRANSFORM SKARVEL_DATA_FILES PREPEND ${PROJECT_SOURCE_DIR}/data/
     OUTPUT_VARIABLE data_paths)
configure_file(${PROJECT_SOURCE_DIR}/programs/skarvel/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/windows/README.txt @ONLY NEWLINE_STYLE CRLF)
# With Windows' line ends, which every editor there shows as lines.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE
               ${PROJECT_BINARY_DIR}/windows/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# wixl takes the files' paths from the folder of its source.
file(RELATIVE_PATH stage_from_wxs ${PROJECT_BINARY_DIR}/windows ${stage})
set(staged_data)
set(msi_data_components)
set(msi_data_refs)
foreach(name ${SKARVEL_DATA_FILES})
  list(APPEND staged_data ${stage}/${name})
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(APPEND msi_data_components
    "          <Component Id=\"c_${id}\" Guid=\"*\" Win64=\"yes\"><File Id=\"f_${id}\" Source=\"${stage_from_wxs}/${name}\" KeyPath=\"yes\"/></Component>\n")
  string(APPEND msi_data_refs "      <ComponentRef Id=\"c_${id}\"/>\n")
endforeach()
set(SKARVEL_STAGE ${stage_from_wxs})
set(SKARVEL_STAGE_DIR ${stage})
set(SKARVEL_MSI_DATA_COMPONENTS "${msi_data_components}")
set(SKARVEL_MSI_DATA_REFS "${msi_data_refs}")
configure_file(${PROJECT_SOURCE_DIR}/programs/skarvel/windows/skarvel.wxs.in
               ${PROJECT_BINARY_DIR}/windows/skarvel.wxs @ONLY)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${SKARVEL_WINDOWS_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:skarvel> ${stage}/skarvel.exe
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${stage}/skarvel.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${SKARVEL_SDL2_PREFIX}/bin/SDL2.dll
          ${data_paths} ${PROJECT_BINARY_DIR}/windows/README.txt
          ${PROJECT_BINARY_DIR}/windows/LICENSE.txt ${stage}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}/.. ${CMAKE_COMMAND} -E tar cf ${zip}
          --format=zip Skarvel-${SKARVEL_VERSION}
  DEPENDS skarvel ${data_paths} ${PROJECT_BINARY_DIR}/windows/README.txt
          ${PROJECT_BINARY_DIR}/windows/LICENSE.txt
  COMMENT "The archive ${zip}")
find_program(SKARVEL_WIXL NAMES wixl REQUIRED)
add_custom_command(OUTPUT ${msi}
  COMMAND ${SKARVEL_WIXL} --arch x64 -o ${msi} skarvel.wxs
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/windows
  DEPENDS ${zip} ${PROJECT_BINARY_DIR}/windows/skarvel.wxs
  COMMENT "The installer ${msi}")
add_custom_target(windows-packages ALL DEPENDS ${zip} ${msi})

if(SKARVEL_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()

# Where `cmake --install` puts the game, and how the game finds its data from there.
include(GNUInstallDirs)
set(SNOWLINE_INSTALL_GAMEDIR "games" CACHE STRING "Folder of the prefix the game's program goes in")
set(SNOWLINE_INSTALL_DATA "${CMAKE_INSTALL_DATADIR}/snowline")
set(SNOWLINE_INSTALL_FULL_DATA "${CMAKE_INSTALL_FULL_DATADIR}/snowline")
# The game looks for its data at this path from its own folder first, so a relocated tree works too.
file(RELATIVE_PATH SNOWLINE_DATA_FROM_BINARY "${CMAKE_INSTALL_PREFIX}/${SNOWLINE_INSTALL_GAMEDIR}"
  "${SNOWLINE_INSTALL_FULL_DATA}")
option(SNOWLINE_BUILD_TREE_DATA "Let the game fall back to the source tree's assets (off for packages)" ON)
# The tests and benchmarks read the source tree's assets.
if(NOT SNOWLINE_BUILD_TREE_DATA AND NOT EMSCRIPTEN AND (SNOWLINE_TESTS OR SNOWLINE_BENCH))
  message(FATAL_ERROR "SNOWLINE_BUILD_TREE_DATA=OFF builds the game for a package: it needs "
    "SNOWLINE_TESTS=OFF and SNOWLINE_BENCH=OFF, whose programs read the source tree's assets")
endif()

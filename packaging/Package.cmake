# The two Debian packages, one per install component: `snowline` (the game) and
# `snowline-leaderboard` (the server and its service). scripts/package builds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME snowline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Snowline developers")
set(CPACK_PACKAGE_CONTACT "${SNOWLINE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SNOWLINE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; only what no library names is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME snowline)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# What the game opens at run time, where no library dependency names it: DejaVu Sans for the
# interface's text, and the GLX library SDL loads for the window's OpenGL context.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1")
set(CPACK_DEBIAN_GAME_DESCRIPTION "casual downhill skiing game
Snowline is a casual 3D downhill skiing game: carve down an endless slope
with one touch, the space key or a game controller, weave between pines and
rocks, outrun the avalanche, the yeti and the goats, and pick up gems that buy
new skiers. The best runs go on a leaderboard, kept on the computer or sent to
a snowline-leaderboard server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME snowline-leaderboard)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "online leaderboard server for the Snowline game
The server keeps Snowline players' guest sessions, display names and best runs
and answers the ranked boards over HTTP or HTTPS with JSON bodies. It stores
everything in a SQLite file or in a PostgreSQL database shared by several
instances behind a load balancer.
.
The package runs it as a hardened systemd service with its own dynamic user,
configured in /etc/snowline-leaderboard/leaderboard.conf; it answers /health
for the service manager and load balancers and /metrics for Prometheus.")

# The server's config is a conffile, so an operator's changes survive upgrades; the maintainer
# scripts tell systemd of the unit.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/server-control/conffiles "${SNOWLINE_SERVER_CONFIG}\n")
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/server-${script}
    ${CMAKE_CURRENT_BINARY_DIR}/server-control/${script} COPYONLY)
endforeach()
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/server-control/conffiles
  ${CMAKE_CURRENT_BINARY_DIR}/server-control/postinst ${CMAKE_CURRENT_BINARY_DIR}/server-control/prerm
  ${CMAKE_CURRENT_BINARY_DIR}/server-control/postrm)

include(CPack)
cpack_add_component(game DISPLAY_NAME "Snowline")
cpack_add_component(server DISPLAY_NAME "Snowline leaderboard server")

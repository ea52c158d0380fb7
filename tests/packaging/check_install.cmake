# Runs `cmake --install` into STAGE and checks the installed tree: the programs sit beside their
# assets, the launcher links reach them, the desktop entry names the launcher and an icon that
# exists at every theme size, and the desktop and AppStream validators accept our files.

function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

# FILE must hold LINE as a whole line (lines such as "Categories=Game;ActionGame;" hold
# semicolons, so no list operations here).
function(require_line file line)
  file(READ "${file}" content)
  string(FIND "\n${content}\n" "\n${line}\n" at)
  if(at EQUAL -1)
    get_filename_component(name "${file}" NAME)
    fail("${name} lacks the line '${line}'")
  endif()
endfunction()

file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  fail("cmake --install failed: ${result}")
endif()

set(root "${STAGE}${PREFIX}")
set(system "${STAGE}${SYSTEM_PREFIX}")
foreach(file vamor-skarvens assets/graphics/cavern.bmp assets/graphics/basalt.bmp
             assets/graphics/foundry.bmp assets/audio/laser.wav assets/audio/music.wav
             maps/twin-spires.vsmap)
  if(NOT EXISTS "${root}/${file}")
    fail("${PREFIX}/${file} is not installed")
  endif()
endforeach()

# A link on PATH must lead to the program inside the prefix, where its assets are.
function(check_launcher name)
  set(link "${system}/bin/${name}")
  if(NOT IS_SYMLINK "${link}")
    fail("${SYSTEM_PREFIX}/bin/${name} is not a link")
  endif()
  file(READ_SYMLINK "${link}" target)
  if(NOT target STREQUAL "${PREFIX}/${name}")
    fail("${SYSTEM_PREFIX}/bin/${name} points to ${target}, not ${PREFIX}/${name}")
  endif()
endfunction()
check_launcher(vamor-skarvens)

set(id org.vamorskarvens.VamorSkarvens)
set(desktop "${system}/share/applications/${id}.desktop")
set(metainfo "${system}/share/metainfo/${id}.metainfo.xml")
require_line("${desktop}" "Exec=${SYSTEM_PREFIX}/bin/vamor-skarvens %u")
require_line("${desktop}" "MimeType=x-scheme-handler/vs3;")
# TryExec names the program alone: with the %u of Exec after it, desktops look for a file of that
# name, find none and hide the entry.
require_line("${desktop}" "TryExec=${SYSTEM_PREFIX}/bin/vamor-skarvens")
require_line("${desktop}" "Icon=${id}")
require_line("${desktop}" "Categories=Game;ActionGame;")
require_line("${desktop}" "StartupWMClass=vamor-skarvens")
foreach(size 16 22 24 32 48 64 128 256 512)
  set(icon "${system}/share/icons/hicolor/${size}x${size}/apps/${id}.png")
  if(NOT EXISTS "${icon}")
    fail("no ${size}x${size} icon")
  endif()
  # PNG signature, then the IHDR width as a big-endian word at byte 16.
  file(READ "${icon}" head LIMIT 20 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 8 widthHex)
  math(EXPR width "0x${widthHex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size)
    fail("the ${size}x${size} icon is not a ${size}-pixel PNG")
  endif()
endforeach()

find_program(desktop_validate desktop-file-validate)
if(desktop_validate)
  execute_process(COMMAND ${desktop_validate} "${desktop}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("desktop-file-validate refuses the desktop entry")
  endif()
endif()
find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND ${appstreamcli} validate --no-net "${metainfo}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT result EQUAL 0)
    fail("appstreamcli refuses the metainfo:\n${report}")
  endif()
endif()

if(WITH_SERVER)
  if(NOT EXISTS "${root}/vs3-server")
    fail("${PREFIX}/vs3-server is not installed")
  endif()
  check_launcher(vs3-server)
  set(unit "${system}/lib/systemd/system/vs3-server@.service")
  require_line("${unit}" "ExecStart=${SYSTEM_PREFIX}/bin/vs3-server run /var/lib/vs3-server/%i")
  require_line("${unit}" "User=vs3-server")
  require_line("${unit}" "ReadWritePaths=/var/lib/vs3-server/%i")
endif()
file(REMOVE_RECURSE "${STAGE}")

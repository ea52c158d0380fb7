# Read by cpack for each generator. Debian packages never ship files under /usr/local.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_VS3_SYSTEM_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "Debian packages put their launchers and desktop files under /usr: "
                      "configure the build with -DVS3_SYSTEM_PREFIX=/usr, "
                      "or run scripts/package.sh")
endif()

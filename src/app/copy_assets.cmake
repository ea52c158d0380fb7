# Copies SOURCE into DESTINATION when SOURCE exists; a missing folder is not an error.
if(EXISTS "${SOURCE}")
  file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
endif()

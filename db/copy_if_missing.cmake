# cmake -DSOURCE=<file> -DTARGET=<file> -P copy_if_missing.cmake: copies SOURCE to TARGET only when
# TARGET does not exist yet, so a rebuild never replaces the user's database.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
  message(STATUS "New ${TARGET}")
endif()

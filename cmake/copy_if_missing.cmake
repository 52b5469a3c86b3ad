# cmake -DSRC=<file> -DDST=<file> -P copy_if_missing.cmake: a file the user may have changed (settings,
# the database) is copied into the program folder only when the folder has none, so a rebuild never
# replaces it.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()

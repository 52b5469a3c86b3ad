# cmake -DSRC=<file> -DDST=<file> -P copy_if_missing.cmake: a settings file the user may have changed is
# copied only when the program folder has none.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()

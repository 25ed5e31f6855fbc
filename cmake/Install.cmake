# `cmake --install build/<preset> --prefix DIR` makes DIR a program folder: both programs, the
# archiver library, the extractor stubs and the help document side by side, as in
# build/<preset>/bin. The Startup registration then points at DIR's runner.
foreach(target TARVO TarvoCTR unlha32 sfx_console sfx_gui)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION .)
  endif()
endforeach()
install(FILES ${TARVO_BIN_DIR}/Tarvo.html DESTINATION . OPTIONAL)

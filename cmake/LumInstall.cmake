# `cmake --install <build> --prefix <folder>`: the programs with everything they look for beside
# themselves, laid out under <folder>/bin as in the build's bin/: the shared libraries (found through
# the rpath $ORIGIN), the engine's subprocess program, the modules loaded by path ("core/" for the
# start-up module, "mediaservice/" for Qt Multimedia's camera plugin) and the resources ("resources/",
# the installer key). Nothing there points back at the source or build folder. The system gives the rest:
# Qt, POCO and, for the classroom's sounds, Qt Multimedia's GStreamer back end with an MP3 decoder and an
# audio sink (Debian's libqt5multimedia5-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good;
# tools/install-deps), which Qt finds in its own plugin folder beside the "mediaservice/" one here.
set(LUM_INSTALL_PROGRAMS LessonLobby LessonHall LogShipService hostagent clockfix browserhelper)
set(LUM_INSTALL_LIBRARIES
  # linked by the programs
  lum_cef lum_engineprocess lum_cefengine lum_platformqt avtoolkit netkernel httpagent pushchannel widgetkit browserview
  browserrender browserwidget speechlink
  # loaded by path beside the programs
  agorartc zegoliveroom ssound logshipper namefinder crashrpt resourcepack)

install(TARGETS ${LUM_INSTALL_PROGRAMS} ${LUM_INSTALL_LIBRARIES}
  RUNTIME DESTINATION ${LUM_INSTALL_DIR}
  LIBRARY DESTINATION ${LUM_INSTALL_DIR})
install(TARGETS launchcore LIBRARY DESTINATION ${LUM_INSTALL_DIR}/core)
install(TARGETS lumsimcamera LIBRARY DESTINATION ${LUM_INSTALL_DIR}/mediaservice)
# Drawn or copied there at build time by the programs' targets.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/resources DESTINATION ${LUM_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/updatekey.pem DESTINATION ${LUM_INSTALL_DIR})
# What the system must provide, for whoever sets up a machine from the installed tree alone.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/installed-notes.txt DESTINATION . RENAME NOTES.txt)

# Everything the install takes, for a build of only these targets (the sandboxed tests' build).
add_custom_target(lum_installed_programs)
add_dependencies(lum_installed_programs ${LUM_INSTALL_PROGRAMS} ${LUM_INSTALL_LIBRARIES} launchcore lumsimcamera
                 lum_roompictures lum_lobbysounds lum_tilesounds)
if(TARGET lum_sandboxed_tests)
  add_dependencies(lum_sandboxed_tests lum_installed_programs)
endif()

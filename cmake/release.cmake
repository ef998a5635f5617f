# What a release of the DLL carries beyond the code: its version resource.
if(WIN32)
  enable_language(RC)
  configure_file(${CMAKE_SOURCE_DIR}/src/tekvo_DLL.rc.in ${CMAKE_BINARY_DIR}/tekvo_DLL.rc @ONLY)
  target_sources(tekvo_DLL PRIVATE ${CMAKE_BINARY_DIR}/tekvo_DLL.rc)
endif()

# Install rules and packaging (filled in by the shipping work).
include(GNUInstallDirs)
install(TARGETS zavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

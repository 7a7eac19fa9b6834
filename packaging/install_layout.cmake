# Where the installed program keeps its pieces below the prefix, and how those folders are reached
# from the installed program folder: the program finds its data that way at run time, so the
# install rules and the lookup read the same names from here.
include(GNUInstallDirs)

set(VESMAR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vesmar)
set(VESMAR_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/vesmar)

file(RELATIVE_PATH VESMAR_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/vesmar)
file(RELATIVE_PATH VESMAR_HELPERS_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/vesmar)

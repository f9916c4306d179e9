# CPack settings of the Windows zip: korvu.exe, README.txt and LICENSE.txt in one folder.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME korvu-${PROJECT_VERSION}-win32)
set(CPACK_STRIP_FILES ON)
include(CPack)

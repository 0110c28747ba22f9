# Windows test programs of the control library as the platform sees it: its type library through
# the automation run time, its resources and version block, and its registration by regsvr32.
rk_add_windows_test(win32_com_library_test
  SOURCES tests/library/com/win32_type_library_test.cpp tests/library/com/win32_resources_test.cpp
          tests/library/com/win32_registration_test.cpp
  LIBS rk_com_library_resources rk_com_registration_records rk_com_interfaces_win32 oleaut32 ole32
       version)
add_dependencies(win32_com_library_test RKAnimate2)

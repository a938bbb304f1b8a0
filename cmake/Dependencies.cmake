# Defines Threads::Threads, deps::libusb_header, deps::tinyxml2 and deps::wxbase.

find_package(Threads REQUIRED)

# libusb is loaded at run time: only its types are needed here. Include it as <libusb.h>.
find_path(LIBUSB_INCLUDE_DIR libusb.h PATH_SUFFIXES libusb-1.0 REQUIRED)
add_library(deps::libusb_header INTERFACE IMPORTED)
target_include_directories(deps::libusb_header INTERFACE "${LIBUSB_INCLUDE_DIR}")

find_path(TINYXML2_INCLUDE_DIR tinyxml2.h REQUIRED)
find_library(TINYXML2_LIBRARY tinyxml2 REQUIRED)
add_library(deps::tinyxml2 INTERFACE IMPORTED)
target_include_directories(deps::tinyxml2 INTERFACE "${TINYXML2_INCLUDE_DIR}")
target_link_libraries(deps::tinyxml2 INTERFACE "${TINYXML2_LIBRARY}")

find_program(WX_CONFIG wx-config REQUIRED)
foreach(kind cxxflags libs)
    execute_process(COMMAND "${WX_CONFIG}" --${kind} base OUTPUT_VARIABLE wx_${kind}
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(wx_${kind} UNIX_COMMAND "${wx_${kind}}")
endforeach()
list(TRANSFORM wx_cxxflags REPLACE "^-I" "-isystem")
add_library(deps::wxbase INTERFACE IMPORTED)
target_compile_options(deps::wxbase INTERFACE ${wx_cxxflags})
target_link_libraries(deps::wxbase INTERFACE ${wx_libs})

# tpz_add_layer(<name> SOURCES <file>... [USES <target>...])
# One folder of the tree as a static library. Includes are written from the project's root.
function(tpz_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${arg_USES})
endfunction()

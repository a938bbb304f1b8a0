set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Windows programs find the DLLs that lie beside them.
if(WIN32)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endif()

string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
if(TPZ_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

if(TPZ_SANITIZERS)
    # Line tables are all that a sanitizer report needs, and they build much faster.
    set(CMAKE_CXX_FLAGS_DEBUG "-g1")
    add_compile_options(-fsanitize=${TPZ_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${TPZ_SANITIZERS})
endif()

# tpz_release_thread_slots(<target>)
# For a DLL that hosts load and free again and again: the thread slots that the linked-in MinGW runtime takes at
# each load are given back when it is unloaded (platform/win32_thread_slots.cpp).
function(tpz_release_thread_slots target)
    if(WIN32)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/platform/win32_thread_slots.cpp")
        target_link_options(${target} PRIVATE "LINKER:--wrap=_imp__TlsAlloc@0")
    endif()
endfunction()

#pragma once

/// Starts the definition of a function that a stand-in exports, with the drivers' calling convention.
#ifdef _WIN32
#define SIM_DRIVER_FUNCTION(result) extern "C" result __stdcall
#else
#define SIM_DRIVER_FUNCTION(result) extern "C" result
#endif

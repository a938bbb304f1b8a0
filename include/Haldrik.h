/*
 * Haldrik: tells whether the driver of a BiSS adapter is installed and working, and which version it has.
 *
 * The driver libraries are loaded when they are needed, so Haldrik itself loads on a machine that has none.
 */
#ifndef HALDRIK_H
#define HALDRIK_H

#include <stdint.h>

#ifdef _WIN32
#define HALDRIK_CALL __stdcall
#define HALDRIK_API
#else
#define HALDRIK_CALL
#define HALDRIK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The size in bytes of a buffer that holds every version text with its terminating zero. */
#define HALDRIK_VERSION_TEXT_SIZE 8

/** The values of eInterface. */
enum HaldrikInterface {
    HALDRIK_NO_INTERFACE = 0,       /**< Opens nothing. The text is empty. */
    HALDRIK_PARALLEL_STROBED_A = 1, /**< Parallel port 0x378, strobed protocol A. The text is empty. */
    HALDRIK_PARALLEL_STROBED_B = 2, /**< Parallel port 0x378, strobed protocol B. The text is empty. */
    HALDRIK_PARALLEL_SERIAL = 3,    /**< Parallel port 0x378, serial protocol. The text is empty. */
    HALDRIK_KV1U = 4,               /**< The D2XX driver's version in hexadecimal, such as "2.12.24". */
    HALDRIK_KV2U = 5,               /**< libusb's major and minor number, such as "1.0". */
    HALDRIK_KV3U = 6,               /**< As HALDRIK_KV2U. */
    HALDRIK_KV1U_ALTERNATIVE = 7    /**< As HALDRIK_KV1U, in the adapter's alternative mode. */
};

/** The results of CheckDriverVersion. */
enum HaldrikResult {
    HALDRIK_OK = 0,                  /**< The text was written. */
    HALDRIK_DRIVER_NOT_FOUND = 2,    /**< The port driver or the D2XX library cannot be loaded. */
    HALDRIK_INTERFACE_NOT_FOUND = 3, /**< No adapter can be opened; for KV2U and KV3U also: no libusb. */
    HALDRIK_INVALID_INTERFACE = 4,   /**< eInterface is above 7. */
    HALDRIK_INVALID_PARAMETER = 5,   /**< text is null. */
    HALDRIK_USB_ERROR = 8,           /**< The KV1U was opened but did not take a write. */
    HALDRIK_MASTER_COMM_FAILED = 12, /**< The BiSS master does not answer. Not tested for type 7. */
    HALDRIK_INTERNAL_FAILURE = 15,   /**< An unexpected failure inside the library. */
    HALDRIK_NOT_HIGH_SPEED = 18,     /**< The KV2U or KV3U works, but on a port without USB high speed. */
    HALDRIK_OUT_OF_MEMORY = 27
};

/**
 * Opens the first adapter of a type, tests its BiSS master, reports the driver's version and closes the
 * adapter again. The adapter must not be in use: the check stops what its master is doing.
 *
 * Nothing is kept between calls. Calls for different adapters may run on different threads at once.
 *
 * @param eInterface  One of HaldrikInterface.
 * @param text        A buffer of at least HALDRIK_VERSION_TEXT_SIZE bytes. Receives the zero-terminated
 *                    version text on success, and is not touched otherwise.
 * @return One of HaldrikResult.
 */
HALDRIK_API int32_t HALDRIK_CALL CheckDriverVersion(uint32_t eInterface, char* text);

#ifdef __cplusplus
}
#endif

#endif

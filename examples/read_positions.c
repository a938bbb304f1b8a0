/* Prints positions of a TPZ sensor.
 *
 *     read_positions [interface]      4 KV1U, 5 KV2U (the default), 6 KV3U
 */
#include <TPZ7LX_interface.h>
#include <stdio.h>
#include <stdlib.h>

enum { CYCLES = 8 };

static int succeeded(const char* call, int result) {
    if (result != TPZ_OK) fprintf(stderr, "%s failed with result %d\n", call, result);
    return result == TPZ_OK;
}

static int connectToSensor(int handle, unsigned type) {
    if (!succeeded("TPZ_SetInterface", TPZ_SetInterface(handle, type, ""))) return 0;
    if (!succeeded("TPZ_Initialize", TPZ_Initialize(handle))) return 0;
    /* This finds the sensor and learns its frame format; nothing can be read without it. */
    const int result = TPZ_ReadParams(handle);
    return result == TPZ_VALUE_CORRECTED || succeeded("TPZ_ReadParams", result);
}

static int printPositions(int handle) {
    int position[CYCLES];
    int status[CYCLES];
    const int result = TPZ_ReadSensCycles(handle, NULL, position, status, NULL, NULL, CYCLES);
    /* The values of a run that lost frames are valid too; they are only not of consecutive frames. */
    if (result != TPZ_FRAMES_LOST && !succeeded("TPZ_ReadSensCycles", result)) return 0;

    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        printf("cycle %d: position %4d, status %d\n", cycle, position[cycle], status[cycle]);
    }
    if (result == TPZ_FRAMES_LOST) printf("Frames were lost between some of these cycles.\n");
    return 1;
}

int main(int argc, char** argv) {
    const unsigned type = argc > 1 ? (unsigned)atoi(argv[1]) : TPZ_INTERFACE_KV2U;
    int handle = 0;
    const int ok =
        succeeded("TPZ_Open", TPZ_Open(&handle)) && connectToSensor(handle, type) && printPositions(handle);
    TPZ_Close(handle);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

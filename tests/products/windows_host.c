/* Uses both DLLs as a Windows host does that loads them at run time, on the simulator's default hardware.
 *
 *     windows_host <folder of the DLLs> <interface types, as digits> [<DLL to load first>]
 */
#include <Haldrik.h>
#include <TPZ7LX_interface.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define CHECK(condition) check(condition, #condition, __LINE__)

/* The export of that name, which must also stand at that ordinal, with the type that the header gives it. */
#define EXPORTED(library, name, ordinal) ((__typeof__(&name))exported(library, #name, ordinal))

enum { CYCLES = 20, SIMULATED_STEP = 7, STEPS_PER_TURN = 8192, RELOADS = 3000 };

typedef void (*AnyFunction)(void);

static void check(int holds, const char* condition, int line) {
    if (holds) return;
    fprintf(stderr, "line %d: %s does not hold\n", line, condition);
    exit(EXIT_FAILURE);
}

static AnyFunction exported(HMODULE library, const char* name, int ordinal) {
    const FARPROC function = GetProcAddress(library, name);
    CHECK(function != NULL);
    CHECK(function == GetProcAddress(library, MAKEINTRESOURCEA(ordinal)));
    return (AnyFunction)function;
}

static const wchar_t* pathOf(const wchar_t* folder, const wchar_t* name) {
    static wchar_t path[4096];
    CHECK(wcslen(folder) + wcslen(name) + 2 < sizeof path / sizeof *path);
    return wcscat(wcscat(wcscpy(path, folder), L"\\"), name);
}

static HMODULE load(const wchar_t* path) {
    const HMODULE library = LoadLibraryW(path);
    CHECK(library != NULL);
    return library;
}

static void checkFileVersion(const wchar_t* path) {
    static char block[4096];
    void* found = NULL;
    UINT size = 0;
    CHECK(GetFileVersionInfoW(path, 0, sizeof block, block) && VerQueryValueW(block, L"\\", &found, &size));
    const VS_FIXEDFILEINFO* info = found;
    CHECK(info->dwFileVersionMS == MAKELONG(6, 3) && info->dwFileVersionLS == MAKELONG(4, 0));
}

static void checkDriver(const wchar_t* folder, unsigned type) {
    const HMODULE library = load(pathOf(folder, L"Haldrik.dll"));
    char text[HALDRIK_VERSION_TEXT_SIZE] = "";
    CHECK(EXPORTED(library, CheckDriverVersion, 1)(type, text) == HALDRIK_OK);
    CHECK(strcmp(text, type == HALDRIK_KV1U ? "2.12.24" : "1.0") == 0);
    CHECK(FreeLibrary(library) && GetModuleHandleW(L"Haldrik.dll") == NULL);
}

static HMODULE readPositionsAndLeaveOpen(const wchar_t* folder, unsigned type) {
    const HMODULE library = load(pathOf(folder, L"TPZ7LX_interface.dll"));
    int handle = 0;
    int positions[CYCLES];
    CHECK(EXPORTED(library, TPZ_Open, 12)(&handle) == TPZ_OK && handle == 1);
    CHECK(EXPORTED(library, TPZ_SetInterface, 21)(handle, type, "") == TPZ_OK);
    CHECK(EXPORTED(library, TPZ_Initialize, 9)(handle) == TPZ_OK);
    CHECK(EXPORTED(library, TPZ_ReadParams, 13)(handle) == TPZ_OK);
    CHECK(EXPORTED(library, TPZ_ReadSensCycles, 16)(handle, NULL, positions, NULL, NULL, NULL, CYCLES) ==
          TPZ_OK);
    for (int cycle = 1; cycle < CYCLES; ++cycle) {
        CHECK(positions[cycle] == (positions[cycle - 1] + SIMULATED_STEP) % STEPS_PER_TURN);
    }
    return library;
}

static DWORD firstFreeThreadSlot(void) {
    const DWORD slot = TlsAlloc();
    CHECK(TlsFree(slot));
    return slot;
}

static void checkReloadingCostsNoThreadSlot(const wchar_t* folder) {
    const DWORD before = firstFreeThreadSlot();
    const HMODULE library = load(pathOf(folder, L"TPZ7LX_interface.dll"));
    int handle = 0;
    CHECK(EXPORTED(library, TPZ_Open, 12)(&handle) == TPZ_OK);
    CHECK(EXPORTED(library, TPZ_SetInterface, 21)(handle, 1, "") == TPZ_COMM_FAILED);
    CHECK(FreeLibrary(library));
    CHECK(FreeLibrary(load(pathOf(folder, L"Haldrik.dll"))));
    CHECK(firstFreeThreadSlot() == before);
}

/* Each check of a driver and each selection of an interface loads a driver library, and the simulator behind
 * it, and frees them again. A process has about a thousand thread slots, so a library that kept one at each
 * load would end the host long before this. */
static void checkLoadingDriversAgainAndAgain(const wchar_t* folder) {
    static const unsigned checkedTypes[] = {HALDRIK_PARALLEL_STROBED_A, HALDRIK_KV1U, HALDRIK_KV2U};
    const HMODULE haldrik = load(pathOf(folder, L"Haldrik.dll"));
    const HMODULE tpz = load(pathOf(folder, L"TPZ7LX_interface.dll"));
    const __typeof__(&CheckDriverVersion) checkVersion = EXPORTED(haldrik, CheckDriverVersion, 1);
    const __typeof__(&TPZ_SetInterface) setInterface = EXPORTED(tpz, TPZ_SetInterface, 21);
    char text[HALDRIK_VERSION_TEXT_SIZE] = "";
    int handle = 0;
    for (int i = 0; i < RELOADS; ++i) CHECK(checkVersion(checkedTypes[i % 3], text) == HALDRIK_OK);
    /* The selected adapter stays open, so the checks come first. A KV1U takes 0.1 s to set up. */
    CHECK(EXPORTED(tpz, TPZ_Open, 12)(&handle) == TPZ_OK);
    for (int i = 0; i < RELOADS; ++i) CHECK(setInterface(handle, TPZ_INTERFACE_KV2U, "") == TPZ_OK);
    CHECK(EXPORTED(tpz, TPZ_Close, 1)(handle) == TPZ_OK);
    CHECK(FreeLibrary(tpz) && FreeLibrary(haldrik));
}

int wmain(int argc, wchar_t** argv) {
    CHECK(argc >= 3);
    const wchar_t* folder = argv[1];
    if (argc > 3) load(argv[3]);
    checkFileVersion(pathOf(folder, L"TPZ7LX_interface.dll"));

    for (const wchar_t* digit = argv[2]; *digit != L'\0'; ++digit) {
        CHECK(FreeLibrary(readPositionsAndLeaveOpen(folder, *digit - L'0')));
        CHECK(GetModuleHandleW(L"TPZ7LX_interface.dll") == NULL);
        checkDriver(folder, *digit - L'0');
    }
    checkReloadingCostsNoThreadSlot(folder);
    /* Only where the drivers are found, and the simulator is loaded with them. */
    if (argc == 3) checkLoadingDriversAgainAndAgain(folder);
    /* The process may end with a handle open, too. */
    readPositionsAndLeaveOpen(folder, TPZ_INTERFACE_KV2U);
    return EXIT_SUCCESS;
}

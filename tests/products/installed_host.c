/* Links both libraries, with the flags that pkg-config gives. */
#include <Haldrik.h>
#include <TPZ7LX_interface.h>

int main(void) {
    int version[2] = {0, 0};
    char text[HALDRIK_VERSION_TEXT_SIZE] = "";
    if (TPZ_GetDLLVersion(version) != TPZ_OK || version[1] != 3) return 1;
    return CheckDriverVersion(HALDRIK_KV2U, text) == HALDRIK_OK && text[0] == '1' ? 0 : 1;
}

/* Counts its calls, so that a test can tell whether it was unloaded in between. */
int countCall(void) {
    static int calls = 0;
    return ++calls;
}

/* Preloaded into the processes of the asan test run (see the asan test preset): dlclose leaves every library
 * mapped until exit. The GL driver that SDL opens for the window is unloaded before the leak check, and with
 * its data gone, what that data still pointed to (the driver's one-time set-up) would read as leaked from an
 * "<unknown module>". Kept mapped, it is reachable, and a real leak still names its library. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

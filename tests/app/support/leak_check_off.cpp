// These tests attach the embedded database, whose client library keeps
// character-set converters it never frees and whose engine threads still
// run at exit: LeakSanitizer would fail every test. Leak checking is turned
// off for this executable here, whatever ASAN_OPTIONS the runner passes;
// AddressSanitizer itself stays on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// Linked into every test program of the sanitizer build: the leak checker
// reads its suppressions (leaks of the Firebird client and of system
// libraries under Qt, never of this code) without any setting in the
// environment, also when the tests are listed at build time.
extern "C" const char* __lsan_default_options() { return "suppressions=" QZ_LSAN_SUPPRESSIONS; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

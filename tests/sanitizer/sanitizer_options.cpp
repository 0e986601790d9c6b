// Linked into every test program of the sanitizer build, so that the
// checkers need no setting in the environment (also when the tests are
// listed at build time).
//
// The leak checker reads its suppressions (leaks of system libraries, never
// of this code) and does not scan thread-local storage: with this compiler
// and C library it reads the loader's dynamic thread-local blocks wrongly
// and crashes at exit now and then ("Tracer caught signal 11"). Memory held
// only through thread-local pointers then counts as leaked; the suppression
// file names the system libraries that hold such buffers.
extern "C" const char* __lsan_default_options() { return "use_tls=0:suppressions=" QZ_LSAN_SUPPRESSIONS; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

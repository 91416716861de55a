// A library with one thread-local variable, loaded at run time by
// dynamic_tls_check: its block is dynamic thread-local storage, as the desk's
// JPEG image plugin brings in with libjpeg.

extern "C" int *dynamicTlsCounter();

namespace {
thread_local int counter = 0;
}

extern "C" int *dynamicTlsCounter()
{
    return &counter;
}

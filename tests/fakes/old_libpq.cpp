// A "libpq.so.5" from long ago: the library is there, the functions the engine calls are not.
extern "C" int PQlibVersion() {
    return 70400;
}

/*
 * Lists once, as an X-macro, every libpq function the engine calls, and expands that list here
 * into a table of function pointers. libpq_library.cpp expands the same list to look each name up
 * with dlsym, so adding a name to the list is enough to give it both a field and a lookup. Code
 * elsewhere calls through libpq().PQexec(...) and the like, never libpq directly, and the first
 * such call opens the library. libpq-fe.h is included for its declarations and types only, which
 * the table's field types are taken from.
 */
#pragma once
#include <libpq-fe.h>

namespace engine {

// libpq, opened the first time a server is used. Linked into the programs, libpq and the libraries it
// brings (Kerberos, LDAP, OpenSSL) cost every start some 15 ms, also at the desks that only use the file.
#define BREZO_LIBPQ_FUNCTIONS(X)                                                                             \
    X(PQbackendPID)                                                                                          \
    X(PQcancel)                                                                                              \
    X(PQclear)                                                                                               \
    X(PQcmdStatus)                                                                                           \
    X(PQcmdTuples)                                                                                           \
    X(PQconnectdbParams)                                                                                     \
    X(PQconninfoFree)                                                                                        \
    X(PQconninfoParse)                                                                                       \
    X(PQconsumeInput)                                                                                        \
    X(PQdescribePrepared)                                                                                    \
    X(PQerrorMessage)                                                                                        \
    X(PQexec)                                                                                                \
    X(PQexecParams)                                                                                          \
    X(PQexecPrepared)                                                                                        \
    X(PQfinish)                                                                                              \
    X(PQfname)                                                                                               \
    X(PQfreeCancel)                                                                                          \
    X(PQfreemem)                                                                                             \
    X(PQftable)                                                                                              \
    X(PQftablecol)                                                                                           \
    X(PQftype)                                                                                               \
    X(PQgetCancel)                                                                                           \
    X(PQgetResult)                                                                                           \
    X(PQgetisnull)                                                                                           \
    X(PQgetlength)                                                                                           \
    X(PQgetvalue)                                                                                            \
    X(PQnfields)                                                                                             \
    X(PQnotifies)                                                                                            \
    X(PQntuples)                                                                                             \
    X(PQprepare)                                                                                             \
    X(PQputCopyData)                                                                                         \
    X(PQputCopyEnd)                                                                                          \
    X(PQreset)                                                                                               \
    X(PQresultErrorField)                                                                                    \
    X(PQresultStatus)                                                                                        \
    X(PQsetNoticeReceiver)                                                                                   \
    X(PQsocket)                                                                                              \
    X(PQstatus)

// Every field starts null, and libpq() hands out the table only when the loader found every
// function. A caller therefore never sees a null field: a missing function surfaces as the thrown
// EngineError instead of a call through a null pointer.
struct LibPq {
// decltype(&::name) takes each pointer's type from libpq-fe.h's own declaration, so PQexec becomes
// PGresult *(*)(PGconn *, const char *). The operand is unevaluated, so the symbol itself is never
// needed at link time.
#define BREZO_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    BREZO_LIBPQ_FUNCTIONS(BREZO_LIBPQ_POINTER)
#undef BREZO_LIBPQ_POINTER
};

// The library's functions, loaded once (thread-safe); throws EngineError kServerUnavailable, in Spanish,
// when libpq is not installed or is too old to have them all.
const LibPq &libpq();

} // namespace engine

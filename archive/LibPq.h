#pragma once
// libpq, loaded when the first PostgreSQL archive is opened: a client whose archive is an SQLite
// file (the default) never maps libpq and the twenty libraries it brings along.
#include <libpq-fe.h>

namespace tarvo {

// Every libpq function the archive calls, under its own name.
// clang-format off
#define TARVO_LIBPQ_FUNCTIONS(X)                                                                           \
  X(PQclear) X(PQconnectdb) X(PQconninfoFree) X(PQconninfoParse) X(PQerrorMessage) X(PQexec)              \
  X(PQexecParams) X(PQexecPrepared) X(PQfinish) X(PQfreemem) X(PQgetResult) X(PQgetvalue) X(PQntuples)    \
  X(PQprepare) X(PQputCopyData) X(PQputCopyEnd) X(PQreset) X(PQresultErrorField) X(PQresultErrorMessage) \
  X(PQresultStatus) X(PQsendQueryParams) X(PQsetSingleRowMode) X(PQstatus)
// clang-format on

struct LibPq {
#define TARVO_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a name
  TARVO_LIBPQ_FUNCTIONS(TARVO_LIBPQ_MEMBER)
#undef TARVO_LIBPQ_MEMBER
};

// Loads libpq the first time (from any thread); throws ArchiveError, naming the library and why,
// when it or one of its functions cannot be found.
const LibPq& loadLibPq();

}  // namespace tarvo

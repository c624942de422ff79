/*
 * orxio: record-level access to Orvalle keyed data files.
 *
 * One C header for the whole exported API. Every function takes and returns
 * 32-bit values; environments and handles are opaque numbers (0 and -1 are
 * never valid). Keyed-file functions return -1 on failure and keep the error
 * number on the handle: read it with ORK_geterrno and its text with
 * ORK_strerr.
 */
#ifndef ORXIO_ORXIO_H
#define ORXIO_ORXIO_H

#include <stdint.h>

#if defined(_WIN32)
#define ORXIO_CALL __stdcall
#if defined(ORXIO_BUILDING_LIBRARY)
#define ORXIO_API __declspec(dllexport)
#elif defined(ORXIO_STATIC)
#define ORXIO_API
#else
#define ORXIO_API __declspec(dllimport)
#endif
#else
#define ORXIO_CALL
#define ORXIO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An environment number (from ORK_AllocEnv) and a handle number (from
 * ORK_OpenExt). Both are 32-bit on every build. */
typedef int32_t ORK_ENV;
typedef int32_t ORK_HANDLE;

/* Open flags of ORK_OpenExt (low 16 bits). */
#define ORK_OPEN_READONLY 0x200
#define ORK_OPEN_EXCLUSIVE 0x400

/* Write modes of ORK_ExtWrite. */
#define ORK_WRITE_INSERT 1
#define ORK_WRITE_UPDATE 2
#define ORK_WRITE_ANY 3
/* Write mode bits: leave the saved position where it is, keep the
 * written record locked after the call. */
#define ORK_WRITE_KEEP_POSITION 0x4
#define ORK_WRITE_KEEP_LOCKED 0x1000

/* Read modes (low byte) and read mode bits. */
#define ORK_READ_SAME 1
#define ORK_READ_NEXT 2
#define ORK_READ_PREVIOUS 3
#define ORK_READ_LOCK 0x1000
#define ORK_READ_UNLOCK_ALL 0x2000

/* Key number of ORK_seek that positions before the first record in the
 * order records lie in the file (raw order). */
#define ORK_SEEK_RAW (-1000)

/* File types: the type number of each kind of file the library serves. */
#define ORK_TYPE_KEYED 2
#define ORK_TYPE_INDEXED 3
#define ORK_TYPE_KEYED2 21
#define ORK_TYPE_VIEW 22
#define ORK_TYPE_REMOTE 23
#define ORK_TYPE_REMOTE_CACHED 24

/* Error numbers (ORK_geterrno, the open's error slot). */
#define ORK_ERR_CANT_OPEN 1
#define ORK_ERR_BAD_HANDLE 2
#define ORK_ERR_INVALID_KEY 3
#define ORK_ERR_END_OF_FILE 4
#define ORK_ERR_BAD_FILE_TYPE 5
#define ORK_ERR_KEY_NUMBER 6
#define ORK_ERR_LENGTH 7
#define ORK_ERR_NO_MEMORY 8
#define ORK_ERR_DUPLICATE_KEY 26
#define ORK_ERR_PASSWORD 31
#define ORK_ERR_NO_FILE 33
#define ORK_ERR_READ_ONLY_FILE 35
#define ORK_ERR_BEGIN_IN_TRANSACTION 36
#define ORK_ERR_NO_TRANSACTION 37
#define ORK_ERR_HEADER_BUSY 38
#define ORK_ERR_TOO_MANY_HANDLES 42
#define ORK_ERR_NETWORK 43
#define ORK_ERR_VERSION 44

/* Environment settings (ORSetEnvMode modes, ORGetEnvMode queries 1..13). */
#define ORK_ENV_KEEP_LOCKS 1
#define ORK_ENV_FAST_READ 2
#define ORK_ENV_LOCK_BEHAVIOUR 3
#define ORK_ENV_READ_ONLY_FALLBACK 4
#define ORK_ENV_SIZE_LIMIT_MIB 5
#define ORK_ENV_TEXT_6 6
#define ORK_ENV_TEXT_7 7
#define ORK_ENV_TEXT_8 8
#define ORK_ENV_CATALOG 9
#define ORK_ENV_VERSION 10
#define ORK_ENV_SERVER_VERSION 11
#define ORK_ENV_SERVER_HOST 12
#define ORK_ENV_SERVER_PORT 13
#define ORK_ENV_CONNECT 14
/* Mode -1 of ORSetEnvMode (takes a handle): sets its error number. */
#define ORK_ENV_SET_ERROR (-1)

/* Lock behaviour bits (ORK_ENV_LOCK_BEHAVIOUR). */
#define ORK_LOCK_ONLY_WHEN_ASKED 0x1
#define ORK_LOCK_NO_WAIT_RECORD 0x4
#define ORK_LOCK_NO_WAIT_HEADER 0x8

/* Handle queries of ORGetEnvMode (take a handle). */
#define ORK_QUERY_STATE (-11)
#define ORK_QUERY_SEPARATOR (-10)
#define ORK_QUERY_READS_LOCK (-9)
#define ORK_QUERY_KEY_AREA_LENGTH (-8)
#define ORK_QUERY_CURRENT_KEY (-7)
#define ORK_QUERY_CURRENT_KEY_LENGTH (-6)
#define ORK_QUERY_MAX_DATA_LENGTH (-5)
#define ORK_QUERY_RECORD_COUNT (-4)
#define ORK_QUERY_KEY_BUFFER_LENGTH (-3)
#define ORK_QUERY_BUFFER_LENGTH (-2)
#define ORK_QUERY_CALLER_SLOT (-1)

/* Library version reported by ORGetEnvMode(env, 10). */
#define ORK_LIBRARY_VERSION 4002000

/* Answer of ORSetEnvMode / ORGetEnvMode for a refused mode or value. */
#define ORK_MODE_REFUSED (-5)

/* Environments */
ORXIO_API ORK_ENV ORXIO_CALL ORK_AllocEnv(void);
ORXIO_API void ORXIO_CALL ORK_DeAllocEnv(ORK_ENV env);

/* Opening and closing */
ORXIO_API ORK_HANDLE ORXIO_CALL ORK_OpenExt(ORK_ENV env, const char *name, const char *password,
                                            int32_t passwordLength, int32_t openFlags,
                                            int32_t *errorSlot);
ORXIO_API ORK_HANDLE ORXIO_CALL ORK_open(const char *name);
ORXIO_API int32_t ORXIO_CALL ORK_close(ORK_HANDLE h);

/* Reading and positioning */
ORXIO_API int32_t ORXIO_CALL ORK_ExtReadDirect(ORK_HANDLE h, void *buffer, int32_t bufferSize,
                                               int32_t readMode, int32_t offset,
                                               int32_t recordNumber);
ORXIO_API int32_t ORXIO_CALL ORK_read(ORK_HANDLE h, void *buffer, int32_t bufferSize,
                                      int32_t readMode);
ORXIO_API int32_t ORXIO_CALL ORK_seek(ORK_HANDLE h, const void *key, int32_t keyLength,
                                      int32_t keyNumber);
ORXIO_API int32_t ORXIO_CALL ORK_setpos(ORK_HANDLE h, int32_t position);
ORXIO_API int32_t ORXIO_CALL ORK_getpos(ORK_HANDLE h);
ORXIO_API int32_t ORXIO_CALL ORK_GetKey(ORK_HANDLE h, void *buffer, int32_t bufferSize,
                                        int32_t keyNumber);
ORXIO_API int32_t ORXIO_CALL ORK_keyadjust(ORK_HANDLE h, void *key, int32_t keyLength,
                                           int32_t word);
ORXIO_API int32_t ORXIO_CALL ORK_RawReadMode(ORK_HANDLE h, int32_t on);

/* Writing */
ORXIO_API int32_t ORXIO_CALL ORK_ExtWrite(ORK_HANDLE h, const void *record, int32_t recordLength,
                                          const void *key, int32_t keyLength, int32_t writeMode,
                                          int32_t extra);
ORXIO_API int32_t ORXIO_CALL ORK_write(ORK_HANDLE h, const void *record, int32_t recordLength,
                                       const void *key, int32_t keyLength);
ORXIO_API int32_t ORXIO_CALL ORK_insert(ORK_HANDLE h, const void *record, int32_t recordLength,
                                        const void *key, int32_t keyLength);
ORXIO_API int32_t ORXIO_CALL ORK_update(ORK_HANDLE h, const void *record, int32_t recordLength,
                                        const void *key, int32_t keyLength);
ORXIO_API int32_t ORXIO_CALL ORK_remove(ORK_HANDLE h, const void *key, int32_t keyLength);
ORXIO_API int32_t ORXIO_CALL ORK_UnlockRecord(ORK_HANDLE h, int32_t offset);

/* Dictionary records and passwords */
ORXIO_API int32_t ORXIO_CALL ORK_dict(ORK_HANDLE h, int32_t kind, void *buffer, int32_t bufferSize);
ORXIO_API int32_t ORXIO_CALL ORK_dict_add(ORK_HANDLE h, int32_t kind, const void *buffer,
                                          int32_t length);
ORXIO_API int32_t ORXIO_CALL ORK_SetPswd(ORK_HANDLE h, char *password, int32_t passwordLength,
                                         int32_t modeByte);

/* Errors */
ORXIO_API int32_t ORXIO_CALL ORK_geterrno(ORK_HANDLE h);
ORXIO_API const char *ORXIO_CALL ORK_strerr(ORK_HANDLE h);

/* Transactions: 0, or -36 / -37, or the first failing handle's result. */
ORXIO_API int32_t ORXIO_CALL ORK_BeginTX(ORK_ENV env);
ORXIO_API int32_t ORXIO_CALL ORK_CommitTX(ORK_ENV env);
ORXIO_API int32_t ORXIO_CALL ORK_RollbackTX(ORK_ENV env);

/* Restricted reads. A condition compares one field of each record with a
 * value; ORK_PutRestrictInfo stores it in one of the handle's slots 0..49.
 * Fields: 0 is the primary key area, 1 the data up to the first field
 * separator, k the data after the (k - 1)-th separator; in files whose
 * fields carry length prefixes (field separator -1), field k is the text
 * after the k-th prefix. */
typedef struct ORK_RESTRICTION {
    int32_t field;
    int32_t offset;      /* within the field */
    int32_t maxLength;   /* of the field's text, numeric conditions */
    int32_t op;          /* ORK_OP_..., with ORK_OP_NUMERIC for numbers */
    int32_t decimals;    /* implied decimals of the field, numeric conditions */
    int32_t valueLength; /* 0 ends the conditions at this slot */
    int32_t unused;
    const char *value;
} ORK_RESTRICTION;

/* Operators: the field compared with the value. */
#define ORK_OP_ALWAYS 0
#define ORK_OP_EQUAL 1
#define ORK_OP_NOT_EQUAL 2
#define ORK_OP_LESS_EQUAL 3
#define ORK_OP_LESS 4
#define ORK_OP_GREATER_EQUAL 5
#define ORK_OP_GREATER 6
#define ORK_OP_NUMERIC 0x8000

/* Flags of ORK_RestrictedRead. */
#define ORK_RESTRICT_APPLY 0x2
#define ORK_RESTRICT_IGNORE 0x1

/* Result of a restricted read at the end of its key range or of the file. */
#define ORK_END_OF_RANGE (-4)

ORXIO_API int32_t ORXIO_CALL ORK_PutRestrictInfo(ORK_HANDLE h, int32_t slot,
                                                 const ORK_RESTRICTION *restriction);
/* Reads (readMode) and then reads on until a record passes the conditions;
 * with ORK_RESTRICT_APPLY a record whose key sorts above the limit key ends
 * the range; the key is compared over the limit key's whole length, its
 * fill bytes after the counted ones included. The key buffer (may be null)
 * receives the record's key at the key's full length as its description
 * gives it, or limitKeyLength bytes 0xFF and a NUL at the end of the range. */
ORXIO_API int32_t ORXIO_CALL ORK_RestrictedRead(ORK_HANDLE h, void *buffer, int32_t bufferSize,
                                                int32_t readMode, void *keyBuffer,
                                                int32_t *keyLength, const void *limitKey,
                                                int32_t limitKeyLength, int32_t flags);
ORXIO_API int32_t ORXIO_CALL ORK_read_ODBC(ORK_HANDLE h, void *buffer, int32_t bufferSize,
                                           int32_t readMode, void *keyBuffer, int32_t *keyLength,
                                           const void *limitKey, int32_t limitKeyLength);
/* Stores the request's conditions in slots 0..N-1, seeks its key and reads
 * as ORK_RestrictedRead. The request, of requestLength bytes, holds 16-bit
 * big-endian numbers: N; N times field, offset, maximum length, operator,
 * decimals, value length L and L bytes of value; then the key length K, the
 * key number and K bytes of key. A requestLength above 0 bounds the request:
 * one shorter than its counts say fails with error 7. With requestLength 0 or
 * below, a local file's request is read by its own counts, exactly the bytes
 * they describe, so the caller must pass a whole request; a remote file's
 * request always needs its length (error 7 without). More than 50
 * conditions fail with error 7. */
ORXIO_API int32_t ORXIO_CALL ORK_read_FIRST(ORK_HANDLE h, void *buffer, int32_t bufferSize,
                                            int32_t readMode, void *keyBuffer, int32_t *keyLength,
                                            const void *limitKey, int32_t limitKeyLength,
                                            const void *request, int32_t requestLength);

/* Environment modes. The first argument is an environment for modes and
 * queries >= 0 and a handle for those below 0. Text modes (6, 7, 8, 12) take
 * a pointer to a NUL-terminated text as the value; address queries return
 * pointers, so both travel as intptr_t (32 bits on Win32). */
ORXIO_API intptr_t ORXIO_CALL ORSetEnvMode(int32_t envOrHandle, int32_t mode, intptr_t value);
ORXIO_API intptr_t ORXIO_CALL ORGetEnvMode(int32_t envOrHandle, int32_t query);

#ifdef __cplusplus
}
#endif

#endif /* ORXIO_ORXIO_H */

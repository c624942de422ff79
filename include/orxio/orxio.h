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

/* Durable commits (off by default), for the environment's format-2 files:
 * each commit flushes the changed blocks and maps to stable storage before
 * it writes the header block, and the header after it, so that a power cut
 * leaves the last commit or the one before, never a header naming blocks
 * the disk never got. A commit whose flush fails returns error 19; when the
 * flush after the header fails, the change may or may not have reached the
 * disk. Returns the previous setting (0 or 1), or -5 for a value other than
 * 0 and 1 or an environment number never issued. Files of other types and
 * files served by an I/O server are written as before. */
ORXIO_API int32_t ORXIO_CALL ORK_DurableCommits(ORK_ENV env, int32_t on);

/* The catalog: tables and columns of a dictionary, and how files and keys
 * are built. A catalog work area belongs to an environment (environment
 * mode 9 holds it) and is freed with it; its value is an address, so it
 * travels as intptr_t (32 bits on Win32). Texts are NUL-terminated and cut
 * to their fields. The records keep the field order and, on Win32, the
 * layout the original 32-bit callers expect. */
typedef intptr_t ORK_CATALOG;

typedef struct OR_TABLE_INFO {
    char name[64];
    char text7[81];     /* dictionary file field 7 */
    char fileSpec[121];
    char text4[81];     /* dictionary file field 4 */
    char text8[16];     /* dictionary file field 8 */
    char text12[81];    /* dictionary file field 12 */
    char *extraA;       /* caller buffers for extra texts (none are kept yet: lengths 0) */
    char *extraB;
    int32_t extraALength;
    int32_t extraBLength;
    int32_t extraBSize;
    uint8_t separator;  /* the field separator of a dictionary file's table */
} OR_TABLE_INFO;

/* Column flags. */
#define OR_COLUMN_HIDE 0x01
#define OR_COLUMN_STAR_RECTYPE 0x02
#define OR_COLUMN_RECTYPE 0x04
#define OR_COLUMN_NOSHOW 0x08
#define OR_COLUMN_RIGHT 0x10

typedef struct OR_COLUMN_INFO {
    char name[64];
    char formatMask[64];
    char className[64];
    char text81[81];
    char text11[11];
    char text81b[81];
    char text81c[81];
    char text251[251];
    char text41[41];
    char mustBe[64];
    char recType[64];
    char sameAs[64];
    char *extraA;       /* caller buffers (none are filled yet: lengths 0) */
    char *extraB;
    int32_t extraALength;
    int32_t extraBLength;
    int32_t flags;      /* OR_COLUMN_... */
    char compare;       /* the MUSTBE comparison character: '<', '=' or '>' */
    int32_t field;      /* 0: the primary key area; k: the k-th field of the data */
    int32_t offset;     /* within the field */
    int32_t type;       /* type letter: 'S', 'N', 'U', 'R', 'B', 'L' */
    int32_t format;     /* format letter: 'D', 'L', 'Z' separated; 'F', 'S', 'P', 'B', 'C', 'G', 'I' fixed */
    int32_t length;
    int32_t decimals;
    int32_t further;
    int32_t pad;        /* pad character of a right-aligned column */
    int32_t separator;  /* a separator the column names, else 0 */
} OR_COLUMN_INFO;

/* File description flags (from the header's option flags). */
#define OR_FILE_BLOCK_MODEL 0x001
#define OR_FILE_PADDED_KEYS 0x002
#define OR_FILE_SEPARATOR 0x004
#define OR_FILE_LENGTH_PREFIXES 0x008
#define OR_FILE_OPTION_80 0x010
#define OR_FILE_COMPRESSED 0x020
#define OR_FILE_OPTION2_02 0x040
#define OR_FILE_OPTION2_04 0x080
#define OR_FILE_READS_LOCK 0x100
#define OR_FILE_OPTION2_10 0x200

/* Format codes of a file description. */
#define OR_FORMAT_INDEXED 1
#define OR_FORMAT_KEYED 2
#define OR_FORMAT_KEYED2 3
#define OR_FORMAT_VIEW 6

typedef struct OR_FILE_INFO {
    int32_t maxRecords;     /* 0: no limit */
    int32_t maxRecordsHigh;
    int32_t records;
    int32_t recordsHigh;
    int32_t headerWord5;
    int32_t headerWord6;
    int32_t identity;
    int32_t flags;          /* OR_FILE_...; set, never cleared: pass the record zero-filled */
    int32_t format;         /* OR_FORMAT_... */
    int32_t maxDataLength;
    int32_t keys;
    int32_t blockKiB;
    int32_t segments;
    uint8_t options3;
    uint8_t separator;
} OR_FILE_INFO;

typedef struct OR_KEY_INFO {
    int32_t length; /* what a caller's key holds, without a stored suffix */
    int32_t segments;
    int32_t flags;
    uint8_t reserved;
    char name[25];
} OR_KEY_INFO;

typedef struct OR_SEGMENT_INFO {
    uint8_t length;
    uint8_t pad;
    int32_t offset; /* within the field */
    int32_t field;  /* 0xFF: the primary key area */
    int32_t flags;
} OR_SEGMENT_INFO;

ORXIO_API ORK_CATALOG ORXIO_CALL ORRequestHandle(ORK_ENV env);
ORXIO_API int32_t ORXIO_CALL ORFreeHandle(ORK_CATALOG area);
/* 1 with the number of tables in *count (may be null), or 0. The source is
 * an INI dictionary (a name containing ".ini") or a dictionary file (a name
 * containing "orvalle.ddf"). */
ORXIO_API int32_t ORXIO_CALL ORGetTables(ORK_CATALOG area, const char *source, const char *text2,
                                         const char *text3, int32_t word, int32_t *count);
ORXIO_API int32_t ORXIO_CALL ORGetColumns(ORK_CATALOG area, const char *source, const char *text2,
                                          const char *table, const char *fileSpec, int32_t *count);
/* 1 with the next entry, 0 after the last; the call after that starts
 * again at the first. */
ORXIO_API int32_t ORXIO_CALL ORFetchTable(ORK_CATALOG area, OR_TABLE_INFO *table);
ORXIO_API int32_t ORXIO_CALL ORFetchColumn(ORK_CATALOG area, OR_COLUMN_INFO *column);
ORXIO_API int32_t ORXIO_CALL ORDescribeFile(ORK_HANDLE h, OR_FILE_INFO *file);
/* Keys firstKey .. *keyCount - 1 (*keyCount is cut to the number of keys)
 * and their segments; either array may be null; *segmentCount (may be
 * null) gets the number of segments visited. */
ORXIO_API int32_t ORXIO_CALL ORDescribeIndex(ORK_HANDLE h, int32_t firstKey, int32_t *keyCount,
                                             int32_t *segmentCount, OR_KEY_INFO *keys,
                                             OR_SEGMENT_INFO *segments);

/* ---- The table the language runtime calls ------------------------------
 * Directory searches, file modes and the client's identity, on local names
 * or, for names beginning "[rmt:", on the environment's server (connecting
 * it first). Name buffers hold ORK_CALLBACK_NAME_ROOM bytes; a longer name
 * is cut. findFirst returns the search (-1 when nothing matches; 0 when the
 * server cannot be reached), findNext 1 with the next name or 0 at the end,
 * fileMode the mode bits (0 for a missing local file, -1 when a server
 * cannot say), identify the rights the server grants (-1 when it cannot be
 * asked); its six texts are the user ID, the company code, a text the
 * server does not use, the data dictionary path, the INI path and the
 * client's name, each may be null. */
#define ORK_CALLBACK_NAME_ROOM 256

typedef struct ORK_CALLBACKS {
    intptr_t(ORXIO_CALL *findFirst)(ORK_ENV env, const char *pattern, char *name);
    int32_t(ORXIO_CALL *findNext)(ORK_ENV env, intptr_t search, char *name);
    int32_t(ORXIO_CALL *findClose)(ORK_ENV env, intptr_t search);
    int32_t(ORXIO_CALL *fileMode)(ORK_ENV env, const char *name);
    int32_t(ORXIO_CALL *identify)(ORK_ENV env, const char *const *texts);
} ORK_CALLBACKS;

ORXIO_API extern const ORK_CALLBACKS ork_callback;

#ifdef __cplusplus
}
#endif

#endif /* ORXIO_ORXIO_H */

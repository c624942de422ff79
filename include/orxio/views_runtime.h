/* The contract between orxio and a views runtime: the library that serves
 * names containing "@" (ZAZIVU32.DLL on Windows, libzazivu32.so elsewhere).
 * The library loads the runtime once per process and talks to it through one
 * function, OrxCommand, that takes a command block. */
#ifndef ORXIO_VIEWS_RUNTIME_H
#define ORXIO_VIEWS_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Command codes. */
#define ORX_VIEWS_GET_PROPERTY 1
#define ORX_VIEWS_CALL_METHOD 3
#define ORX_VIEWS_DROP_OBJECT 12
#define ORX_VIEWS_EXECUTE 1001
#define ORX_VIEWS_CREATE_OBJECT 1013

/* Value types of results and arguments. */
#define ORX_VIEWS_INTEGER 1
#define ORX_VIEWS_INTEGER2 2
#define ORX_VIEWS_INTEGER3 3
#define ORX_VIEWS_FLOAT 4
#define ORX_VIEWS_TEXT 6

/* What OrxCommand returns when it did what it was asked. */
#define ORX_VIEWS_OK 1

#define ORX_VIEWS_MAX_ARGUMENTS 20

typedef struct ORX_VIEWS_ARGUMENT {
    int32_t type;   /* ORX_VIEWS_INTEGER or ORX_VIEWS_TEXT */
    int32_t length; /* of a text, its NUL not counted */
    int32_t spare1;
    intptr_t value; /* the integer, or the text's address */
    int32_t spare2;
} ORX_VIEWS_ARGUMENT;

/* Zero-filled by the library before each command. A floating-point result
 * fills the eight bytes from resultValue on (resultValue and resultSpare on
 * 32-bit Windows). */
typedef struct ORX_VIEWS_COMMAND {
    int32_t code;
    int32_t object;     /* 0 for ORX_VIEWS_EXECUTE and ORX_VIEWS_CREATE_OBJECT */
    const char *name;   /* property, method or class */
    int32_t resultType; /* set by the runtime */
    int32_t resultLength; /* set by the runtime for a text */
    int32_t spare1;
    intptr_t resultValue; /* integer, new object's number, or a text's address */
    int32_t resultSpare;
    int32_t argumentCount;
    ORX_VIEWS_ARGUMENT arguments[ORX_VIEWS_MAX_ARGUMENTS];
} ORX_VIEWS_COMMAND;

/* The runtime's entry points, looked up by these names. */
typedef int32_t(ORX_VIEWS_INIT)(void);
typedef int32_t(ORX_VIEWS_COMMAND_FN)(ORX_VIEWS_COMMAND *command);
typedef int32_t(ORX_VIEWS_UNINIT)(void);
/* Releases a text result. On Windows a text result is a global memory
 * block, which the library releases itself; elsewhere the runtime must also
 * export this function under the name "OrxFreeText". */
typedef void(ORX_VIEWS_FREE_TEXT)(void *text);

#ifdef __cplusplus
}
#endif

#endif

/* The public header compiles as C, and the shared library answers through it. */
#include <orxio/orxio.h>

#include <stdio.h>
#include <string.h>

/* Runs checks against the library through its C header, counting each failure and printing its
   text; main prints the tally and exits 1 when any check failed. */
static int failures = 0;

static void expect(int condition, const char *what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = -1;
    expect(env != 0, "an environment");
    expect(ORGetEnvMode(env, 10) == ORK_LIBRARY_VERSION, "library version");
    expect(ORK_OpenExt(env, "no-such-file.dat", NULL, 0, 0, &error) == -1 && error == 33, "missing file");
    expect(ORK_close(0) == -1 && ORK_geterrno(0) == 2, "null handle");
    expect(strcmp(ORK_strerr(0), "Bad file handle number") == 0, "text of a null handle");
    /* A second begin while one is still open returns -36, and the commit afterwards still returns
       0. */
    expect(ORK_BeginTX(env) == 0 && ORK_BeginTX(env) == -36 && ORK_CommitTX(env) == 0, "transactions");
    {
        ORK_RESTRICTION r = {1, 0, 20, ORK_OP_NUMERIC | ORK_OP_LESS_EQUAL, 0, 3, 0, "100"};
        expect(ORK_PutRestrictInfo(0, 0, &r) == -1, "restriction on a null handle");
        expect(ORK_read_FIRST(-1, NULL, 0, ORK_READ_NEXT, NULL, NULL, NULL, 0, NULL, 0) == -1,
               "first restricted read on a bad handle");
    }
    ORK_DeAllocEnv(env);
    /* Eight checks run above, so the number passed is eight less the failures. */
    printf("%d passed, %d failed\n", 8 - failures, failures);
    return failures ? 1 : 0;
}

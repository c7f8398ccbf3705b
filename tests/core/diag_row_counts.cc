// Compiled alone by two tests: as it stands it compiles; with WRONG_COUNT a
// row is raised with fewer values than its form has slots, which must not.
#include "core/diag_forms.h"

#define COUNT_TEST_MESSAGES(row) row(twoSlots, "tests", "{a} and {b}[ ({c}?)]")

DIAG_TABLE(CountTestMsg, countTestMessages, COUNT_TEST_MESSAGES)

DiagText filled() {
#ifdef WRONG_COUNT
    return diagText(CountTestMsg::twoSlots, "a", "b");
#else
    return diagText(CountTestMsg::twoSlots, "a", "b", "");
#endif
}

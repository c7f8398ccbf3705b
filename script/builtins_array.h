#pragma once
// Array built-ins: sequences and repeats, strided moves between arrays,
// editing an array where it stands (the caller's variable changes), freeing,
// clearing and copying objects, and members by position (the "p:" family).
// Counts and positions past what an array holds, or past the script element
// limit, change nothing: no built-in writes outside an array.
#include "script/call_record.h"

void builtinSeqi(CallRecord* record);
void builtinSeqf(CallRecord* record);
void builtinSeqv(CallRecord* record);
void builtinSequence(CallRecord* record);
void builtinRepeat(CallRecord* record);
void builtinUnpack(CallRecord* record);  // scatter with a stride
void builtinPack(CallRecord* record);    // gather with a stride
void builtinResize(CallRecord* record);
void builtinInsert(CallRecord* record);
void builtinFeedin(CallRecord* record);
void builtinInclude(CallRecord* record);
void builtinExcludef(CallRecord* record);  // first occurrence of each item
void builtinExclude(CallRecord* record);   // every occurrence
void builtinDelete(CallRecord* record);
void builtinRemove(CallRecord* record);  // order not kept
void builtinFree(CallRecord* record);
void builtinClear(CallRecord* record);
void builtinCopy(CallRecord* record);
void builtinMemberName(CallRecord* record);        // "p:name", "pname"
void builtinMemberDeclare(CallRecord* record);     // "p:declare", "pdeclare"
void builtinMemberDeclareSet(CallRecord* record);  // "p:declareset", "pdeclareset"
void builtinMemberResize(CallRecord* record);      // "p:resize", "presize"

// The members reset of "clear" and "p:resize": pools rewound unless
// borrowed, names and values emptied, native members declared again and the
// positional flag cleared. A null or destroyed object is skipped.
void membersResetSoft(uint32_t object);

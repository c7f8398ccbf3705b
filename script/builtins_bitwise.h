#pragma once
// Bitwise built-ins over integers and INTEGERS arrays (the first operand's
// length rules, a shorter second operand repeats), and the vector-building
// built-ins vectors, xform2 and polar.
#include "script/call_record.h"

void builtinOr(CallRecord* record);
void builtinAnd(CallRecord* record);
void builtinNand(CallRecord* record);  // a AND (NOT b)
void builtinXor(CallRecord* record);
void builtinShl(CallRecord* record);  // counts mod 32
void builtinShr(CallRecord* record);  // arithmetic, counts mod 32
void builtinNob(CallRecord* record);  // every bit inverted
void builtinVectors(CallRecord* record);
// Points through a 2x2 matrix given as a VECTOR of its two columns; two
// FLOATS arrays of x and y are transformed in place.
void builtinXform2(CallRecord* record);
void builtinPolar(CallRecord* record);

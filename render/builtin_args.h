#pragma once
// The renderer's own argument readers, beside the call record's: engine
// objects of the renderer's kinds and integer out-arguments. Like the call
// record's readers they take a 0-based index and read none outside the
// arguments.
#include <cstdint>
#include <span>

#include "core/atoms.h"

struct Area;
struct Brush;
struct BrushKeywordList;
struct CallRecord;
struct Texture;

// The live object of an INSTANCE argument of that kind; null for anything
// else, which is named on the diagnostics channel unless it reads as none.
Texture* callArgTexture(int32_t i, const CallRecord* record);
Brush* callArgBrush(int32_t i, const CallRecord* record);
Area* callArgArea(int32_t i, const CallRecord* record);

// An out-argument: an INTEGER's own cell, or the first element of an
// INTEGERS array made its own (other sharers of the array keep their
// values); null for anything else.
int32_t* callArgIntegerOut(int32_t i, const CallRecord* record);

// A keyword argument of one of the brush's lists: a literal that is none of
// its words (nor 'none') is named; the list gives it the default.
Atom callArgKeyword(int32_t i, const CallRecord* record, const BrushKeywordList& list);

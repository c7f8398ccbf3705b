/*
 * Turns the script globals and objects into a stream of typed values and back. Writing starts from
 * globals or listed handles and stores an object's members at its first reference. Reading copies
 * the stream into a SavedParse, checks it against classes and slots, finds or makes the objects,
 * checks again, fills them and raises load events last. Globals of a snapshot are read before its
 * instances, and the parse waits between the two calls in savedState.pending. The writers of one
 * save share the budget and the written flags on objects, which are reset around the outermost
 * write.
 */
#include "script/saved_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/diagnostics.h"
#include "core/int_math.h"
#include "core/limits.h"
#include "data/chunk_stream.h"
#include "data/hooks.h"
#include "data/record_binary.h"
#include "data/save_folders.h"
#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/instances.h"
#include "script/script_class.h"
#include "script/script_messages.h"
#include "script/script_object.h"
#include "script/value_stream.h"
#include "script/variable_set.h"

SavedState savedState = {};

// ---- what a parse holds ----

// One typed value of the stream, with the name it was stored under (members
// and globals). Elements of ARRAY and REFERENCES values, members of a block
// and entries of the lists are chained through next.
struct SavedNode {
    // typeNone until the type byte has been read; entries of REFERENCES values and of the object
    // list have no such byte and start as typeReference.
    uint32_t type;
    Atom name;
    int32_t next;    // the next sibling; -1 at the end
    int32_t first;   // ARRAY, REFERENCES: the first element
    // For ARRAY and REFERENCES this is the count the stream announced, and the chain from first
    // holds that many nodes once the parse has succeeded.
    int32_t count;   // arrays: elements
    // An index into SavedParse::words, not a pointer, since that vector moves as it grows.
    int32_t words;   // scalars and typed arrays: the first word
    int32_t record;  // REFERENCE: the stored object; -1 for null
};

// One stored reference that names an object.
struct SavedRecord {
    // One less than the number in the stream, where 0 is kept for null: a stored 1 is index 0, the
    // static instance.
    int32_t index;
    Atom className;
    // 1 when a member block comes with this reference; 0 when the reference merely names the
    // object.
    uint8_t follows;
    // 1 when the members land by position, their names written over those in the slots; 0 when
    // each is looked up by name.
    uint8_t positional;
    int32_t memberCount;
    int32_t firstMember;
    // Stays 0 when the class no longer exists, so references to the object then read as null.
    uint32_t handle;  // the object found or made for it
};

// Everything refers to everything else by index, so the vectors may grow while chains are still
// being linked. The parse of a snapshot's globals is carried on by the parse of its instances, so
// both share one set of records.
struct SavedParse {
    std::vector<SavedNode> nodes;
    std::vector<uint32_t> words;
    std::vector<SavedRecord> records;
    // An object inside another ends its block first: if A holds B, the order is B, then A. Load
    // events follow this order.
    std::vector<int32_t> loadOrder;  // records with members, as their blocks end
    int32_t firstGlobal = -1;
    int32_t firstListed = -1;
    int32_t listedCount = 0;
};

namespace {

constexpr int32_t kNoNode = -1;

// ---- writing ----

enum WriteKind : int32_t { writeMembers, writeArray, writeReferences };

// A member block, ARRAY or REFERENCES value that is partly written. Names go with values for
// members, values alone serve an ARRAY, and handles serve REFERENCES.
struct WriteFrame {
    int32_t kind;
    const Atom* names;
    const Value* values;
    const uint32_t* handles;
    // The entry to write next; the frame is done when it reaches count.
    int32_t next;
    int32_t count;
    // How many ARRAY values enclose the entries; members of an object start again at 0.
    int32_t depth;
};

// The save being written: its counts, checked against the reader's bounds,
// and whether static instances keep their members out (exports: a reader
// takes the static instances of the running game and refuses members for
// them).
struct WriteBudget {
    int64_t nodes = 0;
    int64_t words = 0;
    bool excludeStatic = false;
};

// Kept outside Writer because one save uses several Writer objects, and their counts must add up
// against a single bound.
WriteBudget writeBudget;

// Heads are written at once, while the entries of blocks and arrays are left as frames for drain.
// A caller of typed or reference has to call drain before writing anything else, or the entries
// would land in the wrong place.
struct Writer {
    ChunkStream* stream;
    std::vector<WriteFrame> stack;

    // Returns false so that it can end a chain of conditions and stop the write while recording
    // the reason.
    static bool fault(SavedWriteFault why) {
        savedState.writeFault = why;
        return false;
    }
    bool wrote(bool ok) { return ok || fault(savedFaultStream); }
    bool byte(uint8_t b) { return wrote(streamWrite(stream, streamTypeChar, &b, 1)); }
    bool integer(int32_t v) { return wrote(streamWriteInts(stream, &v, 1)); }
    bool atom(Atom a) { return wrote(streamWriteAtoms(stream, &a, 1)); }
    // Counts the same things Parser::newNode makes nodes for. The entry that brings the count
    // exactly to the bound still passes, as it does in the reader; the name 0 that ends the
    // globals is not counted.
    bool node() { return ++writeBudget.nodes <= kSavedMaxNodes || fault(savedFaultNodes); }
    // Counted before they are written, so a save past the bound stops short
    // of its largest arrays.
    bool words(int64_t n) { return (writeBudget.words += n) <= kSavedMaxWords || fault(savedFaultWords); }
    bool scalar(int32_t type, const void* payload, int32_t n) {
        return words(n) && wrote(streamWriteWords(stream, type, payload, n));
    }

    // An array without a block is stored as count 0. The stored count is in elements and the
    // budget in words: three vectors store 3, followed by 12 words.
    bool counted(int32_t type, const ArrayCell* cell, int32_t elementWords) {
        int32_t count = cell->data ? cell->count : 0;
        return words(int64_t(count) * elementWords) && integer(count) &&
               wrote(streamWriteWords(stream, type, cell->data, count * elementWords));
    }

    // A member block follows an object's first reference; its members are
    // written by the loop, so the chain of objects lives on the heap.
    bool reference(uint32_t handle) {
        // The layout is index plus one, class name and a follows byte, then for a block the member
        // count and the positional byte. A single 0 stands for null.
        ScriptObject* object = scriptObjectGet(handle);
        // A deleted object waits for the purge: it is not brought back.
        if (!object || !object->scriptClass || (object->stateFlags & objectDeleted) || !object->canBeSaved())
            return integer(0);
        if (!integer(intAdd(object->index, 1)) || !atom(object->scriptClass->qualifiedName)) return false;
        // Later references to the same object store its name alone. This keeps an object shared by
        // many from being stored more than once.
        if ((object->stateFlags & objectWritten) || !object->canSaveMembers(writeBudget.excludeStatic)) return byte(0);
        // Set before any member is written, so a member that leads back to this object finds the
        // flag and stores no second block; without it a cycle would not end.
        object->stateFlags |= objectWritten;
        savedState.snapshotWrittenList.push_back(handle);
        const VariableSet& m = object->members;
        // The reader expects exactly as many entries as the count says, so names and values of
        // unequal length are cut to the shorter.
        int32_t count = m.names.count < m.values.count ? m.names.count : m.values.count;
        if (!byte(1) || !integer(count) || !byte((object->stateFlags & objectPositional) ? 1 : 0)) return false;
        stack.push_back({writeMembers, m.names.data, m.values.data, nullptr, 0, count, 0});
        return true;
    }

    // A value of an unknown type or without a cell is stored as none, which on reading clears the
    // slot it lands in.
    bool typed(Value v, int32_t depth) {
        uint32_t type = valueTypeValid(v.type) && v.payload ? v.type : typeNone;
        if (!byte(uint8_t(type))) return false;
        switch (type) {
        case typeInteger:
        case typeFloat:
        case typeAtom: {
            int32_t streamType = type == typeInteger ? streamTypeInt : type == typeFloat ? streamTypeFloat : streamTypeAtom;
            return scalar(streamType, v.payload, 1);
        }
        case typeVector: return scalar(streamTypeFloat, v.payload, 4);
        case typeReference: return reference(*valueHandleCell(v));
        case typeIntegers: return counted(streamTypeInt, valueArrayCell(v), 1);
        case typeFloats: return counted(streamTypeFloat, valueArrayCell(v), 1);
        case typeAtoms: return counted(streamTypeAtom, valueArrayCell(v), 1);
        case typeVectors: return counted(streamTypeFloat, valueArrayCell(v), 4);
        case typeArray:
        case typeReferences: {
            const ArrayCell* cell = valueArrayCell(v);
            // The depth test that follows matches the one in Parser::typed, so an ARRAY written
            // here is not refused by the reader for its nesting.
            int32_t count = cell->data ? cell->count : 0;
            // An ARRAY may hold itself; its nesting is bounded.
            if (type == typeArray && depth >= kSavedMaxArrayDepth) return fault(savedFaultDepth);
            // The count comes before the entries, which drain writes from the frame pushed below.
            if (!integer(count)) return false;
            if (type == typeArray)
                stack.push_back({writeArray, nullptr, static_cast<const Value*>(cell->data), nullptr, 0, count, depth + 1});
            else
                stack.push_back({writeReferences, nullptr, nullptr, static_cast<const uint32_t*>(cell->data), 0, count, 0});
            return true;
        }
        default: return true;  // none, INSTANCE and INSTANCES store nothing
        }
    }

    // Nothing runs script code while a save is written, so the member and
    // element arrays the frames point into stay where they are.
    bool drain() {
        // The newest frame is served first, so a nested value is written in full before its
        // parent's next entry. Parser::drain reads in the same order.
        while (!stack.empty()) {
            // This reference is good only until typed or reference is called: either may push a
            // frame and move the stack's storage.
            WriteFrame& f = stack.back();
            if (f.next >= f.count) {
                stack.pop_back();
                continue;
            }
            // Advanced before the entry is written, because f may no longer be valid afterwards.
            int32_t i = f.next++;
            if (!node()) return false;
            switch (f.kind) {
            case writeMembers: {
                Value v = f.values[i];
                if (!atom(f.names[i]) || !typed(v, 0)) return false;
                break;
            }
            case writeArray: {
                Value v = f.values[i];
                if (!typed(v, f.depth)) return false;
                break;
            }
            default:
                if (!reference(f.handles[i])) return false;
                break;
            }
        }
        return true;
    }

    // Draining after each entry places the whole tree of blocks under an object right behind its
    // reference, before the next entry of the list.
    bool listed(uint32_t handle) { return node() && reference(handle) && drain(); }
};

void budgetReset() {
    writeBudget = WriteBudget{};
    savedState.writeFault = savedFaultNone;
}

// A write that is not part of a save clears the flags it set once done.
struct StandaloneWrite {
    // False inside a running save: the write then keeps that save's budget and written flags, and
    // leaves clearing them to the save.
    bool outer;
    StandaloneWrite() : outer(savedState.writing == 0) {
        if (outer) budgetReset();
        savedState.writing++;
    }
    ~StandaloneWrite() {
        savedState.writing--;
        if (outer) snapshotWrittenClear();
    }
};

// ---- parsing ----

enum ParseKind : int32_t { parseMembers, parseArray, parseReferences, parseGlobals, parseList };

// The reader's counterpart of WriteFrame: a run of entries whose head has been read and whose
// entries are still coming.
struct ParseFrame {
    int32_t kind;
    // Not used for globals, which carry no count and end at a name of 0.
    int32_t remaining;
    int32_t owner;  // the record (members) or node (arrays) the entries belong to
    // kNoNode before the first entry, which tells link to set the head of the chain instead of a
    // next field.
    int32_t last;   // the last entry read
    int32_t depth;  // ARRAY nesting
};

// Fills the SavedParse and touches no object or global, so a stream that fails here leaves the
// game as it was. After a failure the parse is incomplete and has to be thrown away.
struct Parser {
    ChunkStream* stream;
    SavedParse& out;
    std::vector<ParseFrame> stack;

    bool byte(uint8_t* b) { return streamRead(stream, streamTypeChar, b, 1); }
    // A byte other than 0 or 1 fails the read.
    bool flag(uint8_t* b) { return byte(b) && *b <= 1; }

    int32_t newNode(uint32_t type, Atom name) {
        size_t n = out.nodes.size();
        // At the bound the caller gets kNoNode and the read fails. Below it the room grows 64,
        // 128, 256 and so on, cut off at the bound.
        if (n >= size_t(kSavedMaxNodes)) return kNoNode;
        // Doubling stops at the bound: the largest saves fill it, and the
        // reader holds no more than that.
        if (n == out.nodes.capacity()) out.nodes.reserve(std::min(std::max<size_t>(64, 2 * n), size_t(kSavedMaxNodes)));
        out.nodes.push_back({type, name, kNoNode, kNoNode, 0, 0, -1});
        return int32_t(out.nodes.size() - 1);
    }

    // The length is 64 bits wide, so a large count of vectors times 4 does not overflow before it
    // is compared. The bound is tested before any word is read.
    bool words(int32_t node, int32_t type, int64_t n) {
        if (int64_t(out.words.size()) + n > kSavedMaxWords) return false;
        // The start is taken before the words are appended: with 10 words held, a vector fills 10
        // to 13 and the node keeps 10.
        out.nodes[node].words = int32_t(out.words.size());
        return streamReadWordsInto(stream, type, n, out.words);
    }

    // The entry becomes the frame's next one.
    void link(ParseFrame& f, int32_t node) {
        // Siblings need not be neighbours in nodes. If element 7 is a reference whose block takes
        // nodes 8 and 9, the next element is node 10, and 7 points on to 10.
        if (f.last != kNoNode) out.nodes[f.last].next = node;
        else if (f.kind == parseMembers) out.records[f.owner].firstMember = node;
        else if (f.kind == parseGlobals) out.firstGlobal = node;
        else if (f.kind == parseList) out.firstListed = node;
        else out.nodes[f.owner].first = node;
        f.last = node;
    }

    bool reference(int32_t node) {
        int32_t stored = 0;
        if (!streamReadInts(stream, &stored, 1)) return false;
        // Null: the node keeps record -1 and nothing further belongs to it in the stream.
        if (stored <= 0) return true;
        SavedRecord r = {stored - 1, 0, 0, 0, 0, kNoNode, 0};
        // The index is checked here for its general range; recordsFit later measures it against
        // the slots the class has.
        if (!countWithinLimit(r.index) || !streamReadAtoms(stream, &r.className, 1) || !flag(&r.follows))
            return false;
        if (r.follows && (!streamReadCount(stream, &r.memberCount) || !flag(&r.positional))) return false;
        // The record is entered at its head, before its members are read, so records stand in the
        // order the references were met, while loadOrder has the order in which blocks end.
        out.nodes[node].record = int32_t(out.records.size());
        out.records.push_back(r);
        if (r.follows) stack.push_back({parseMembers, r.memberCount, int32_t(out.records.size() - 1), kNoNode, 0});
        return true;
    }

    bool typed(int32_t node, int32_t depth) {
        uint8_t type = 0;
        if (!byte(&type) || !valueTypeValid(type)) return false;
        // Set before the body is read, since the body of an array or a block comes later through a
        // pushed frame.
        out.nodes[node].type = type;
        int32_t count = 0;
        switch (type) {
        case typeInteger: return words(node, streamTypeInt, 1);
        case typeFloat: return words(node, streamTypeFloat, 1);
        case typeVector: return words(node, streamTypeFloat, 4);
        case typeAtom: return words(node, streamTypeAtom, 1);
        case typeReference: return reference(node);
        case typeIntegers:
        case typeFloats:
        case typeAtoms:
        case typeVectors: {
            if (!streamReadCount(stream, &count)) return false;
            out.nodes[node].count = count;
            int32_t streamType = type == typeIntegers ? streamTypeInt : type == typeAtoms ? streamTypeAtom : streamTypeFloat;
            return words(node, streamType, int64_t(count) * (type == typeVectors ? 4 : 1));
        }
        case typeArray:
            // Nesting is bounded here so that Applier::assign, which calls itself for ARRAY
            // elements, can go no deeper than this.
            if (depth >= kSavedMaxArrayDepth || !streamReadCount(stream, &count)) return false;
            out.nodes[node].count = count;
            stack.push_back({parseArray, count, node, kNoNode, depth + 1});
            return true;
        case typeReferences:
            if (!streamReadCount(stream, &count)) return false;
            out.nodes[node].count = count;
            stack.push_back({parseReferences, count, node, kNoNode, 0});
            return true;
        default: return true;  // none, INSTANCE and INSTANCES carry no body
        }
    }

    // Serves the top frame one entry at a time; chains of objects thus grow the heap-held stack
    // and not the native one.
    bool drain() {
        while (!stack.empty()) {
            size_t top = stack.size() - 1;
            ParseFrame& f = stack[top];
            int32_t kind = f.kind;
            Atom name = 0;
            if (kind == parseGlobals) {
                if (!streamReadAtoms(stream, &name, 1)) return false;
                // A name of 0 closes the globals, as snapshotWriteGlobals writes it.
                if (name == 0) {
                    stack.pop_back();
                    continue;
                }
            } else if (f.remaining == 0) {
                // The block is complete once its last member, with everything nested in it, has
                // been read.
                if (kind == parseMembers) out.loadOrder.push_back(f.owner);
                stack.pop_back();
                continue;
            } else {
                f.remaining--;
                if (kind == parseMembers && !streamReadAtoms(stream, &name, 1)) return false;
            }
            bool isReference = kind == parseReferences || kind == parseList;
            int32_t node = newNode(isReference ? typeReference : typeNone, name);
            if (node == kNoNode) return false;
            // Taken from the frame now, since f may dangle once the entry is read. Apart from
            // ARRAY elements, entries start at depth 0.
            int32_t depth = kind == parseArray ? f.depth : 0;
            link(f, node);  // f is not touched past here: reading may push frames
            if (kind == parseList) busySignalRedraw(25);
            if (!(isReference ? reference(node) : typed(node, depth))) return false;
        }
        return true;
    }

    bool globals() {
        stack.push_back({parseGlobals, 0, 0, kNoNode, 0});
        return drain();
    }

    bool list(int32_t count) {
        out.listedCount = count;
        stack.push_back({parseList, count, 0, kNoNode, 0});
        return drain();
    }
};

// ---- checking ----

// A stored value may land in a slot of no type or of its own type; a stored
// none clears whatever is there.
bool typeFits(uint32_t stored, uint32_t slot) { return stored == typeNone || slot == typeNone || stored == slot; }

// One place in a class's instance list, used to tell whether two records mean the same object.
struct SlotKey {
    const ClassEntry* entry;
    int32_t index;
    bool operator==(const SlotKey& o) const { return entry == o.entry && index == o.index; }
};
struct SlotKeyHash {
    size_t operator()(const SlotKey& k) const {
        return std::hash<const void*>()(k.entry) ^ (size_t(uint32_t(k.index)) * 0x9e3779b97f4a7c15ull);
    }
};
using SlotSet = std::unordered_set<SlotKey, SlotKeyHash>;

// Member types a block meets, given the names and types it will land on.
// Positional blocks land by position; named ones on the first member of the
// name, or on a new one at the end.
template <typename TypeOfName, typename TypeAt>
bool blockFits(const SavedParse& p, const SavedRecord& r, TypeOfName typeOfName, TypeAt typeAt) {
    // Remembers the type each name has by now, since a block may hold a name twice. If a new
    // member is stored as INTEGER and then again as FLOAT, the second is held against INTEGER and
    // refused.
    std::unordered_map<Atom, uint32_t> touched;
    int32_t position = 0;
    for (int32_t n = r.firstMember; n != kNoNode; n = p.nodes[n].next, position++) {
        const SavedNode& member = p.nodes[n];
        // Names are not consulted for a positional block: each member is held against the slot at
        // its own position.
        if (r.positional) {
            if (!typeFits(member.type, typeAt(position))) return false;
            continue;
        }
        auto it = touched.find(member.name);
        uint32_t slot = it != touched.end() ? it->second : typeOfName(member.name);
        if (!typeFits(member.type, slot)) return false;
        // A typed slot keeps its type even when none is stored into it; an untyped one takes the
        // type of the stored value.
        touched[member.name] = slot == typeNone ? member.type : slot;
    }
    return true;
}

// Against the class's own members, before any object exists: an object made
// without initialising holds its native members and then these.
bool classBlockFits(const SavedParse& p, const SavedRecord& r, const ScriptClass* c) {
    if (r.positional) return true;  // positions depend on the native members: checked once made
    const VariableSet& d = c->memberDefaults;
    auto typeOfName = [&](Atom name) -> uint32_t {
        // Names the class does not declare give typeNone and pass here. They may still be native
        // members, which objectBlockFits judges once the object exists.
        for (int32_t i = 0; i < d.names.count && i < c->memberFlags.count; i++)
            if (d.names.data[i] == name) return memberFlagType(c->memberFlags.data[i]);
        return typeNone;
    };
    // The position callback is not reached, as positional blocks have returned above.
    return blockFits(p, r, typeOfName, [](int32_t) { return typeNone; });
}

// Run after resolve on the real object, so it also sees native members and whatever creation has
// set up. Members the object lacks count as untyped and accept any stored type.
bool objectBlockFits(const SavedParse& p, const SavedRecord& r, ScriptObject* object) {
    const VariableSet& m = object->members;
    auto typeOfName = [&](Atom name) -> uint32_t {
        int32_t i = variableSetFind(&m, name);
        return i >= 0 && i < m.values.count ? m.values.data[i].type : typeNone;
    };
    auto typeAt = [&](int32_t i) -> uint32_t { return i < m.values.count ? m.values.data[i].type : typeNone; };
    return blockFits(p, r, typeOfName, typeAt);
}

// A stored global that the game does not have passes the check, and Applier::globals skips it.
bool globalsFit(const SavedParse& p) {
    for (int32_t n = p.firstGlobal; n != kNoNode; n = p.nodes[n].next) {
        int32_t i = variableSetFind(&scriptGlobals, p.nodes[n].name);
        if (i >= 0 && !typeFits(p.nodes[n].type, scriptGlobals.values.data[i].type)) return false;
    }
    return true;
}

bool classIsShare(const ClassEntry* entry) { return entry->scriptClass && entry->scriptClass->share; }

// Everything that can be told before an object is touched: classes of the
// blocks, slots already taken, indices out of reach, blocks met twice.
bool recordsFit(const SavedParse& p, bool append) {
    // Follows the choices resolve will make, without making anything; seen stands for the slots
    // that earlier records would fill.
    SlotSet seen;
    for (const SavedRecord& r : p.records) {
        ClassEntry* entry = classFind(r.className);
        if (!entry) {
            // A bare reference to a class that is gone reads as null, but a member block for it
            // has nowhere to go and fails the read.
            if (r.follows) return false;
            continue;
        }
        SlotKey key{entry, r.index};
        if (append) {
            // Appending may refer to static instances but not bring members for them, since they
            // belong to the running game.
            if (r.index == 0) {
                if (r.follows) return false;
                continue;
            }
            bool again = !seen.insert(key).second;
            // Under append a stored index serves to tell objects of the save apart. Its block has
            // to come with the first reference, before resolve hands the object to later ones.
            if (again && r.follows) return false;
        } else {
            // A "share" class has no static instance, so a reference to it becomes null.
            if (r.index == 0 && classIsShare(entry)) {
                if (r.follows) return false;
                continue;
            }
            // A block is refused for a slot already in use, whether by a living object or an
            // earlier record, so a read does not overwrite either.
            bool taken = seen.count(key) || instanceFindNoCreate(r.index, r.className);
            if (taken) {
                if (r.follows) return false;
                continue;
            }
            // The instance list has to reach as far as the index, so this keeps a single record
            // from growing it without limit. With 10 slots, the highest index accepted is 9 plus
            // the headroom.
            if (int64_t(r.index) >= int64_t(entry->instances.count) + kSavedIndexHeadroom) return false;
            seen.insert(key);
        }
        if (r.follows && entry->scriptClass && !classBlockFits(p, r, entry->scriptClass)) return false;
    }
    return true;
}

// ---- applying ----

void wordsInto(ArrayCell* cell, const uint32_t* words, int32_t count, int32_t elementWords) {
    // The cell is treated as an array of words whatever its element type, so the block is sized in
    // words.
    auto* array = reinterpret_cast<SharedArray<uint32_t>*>(cell);
    if (count == 0) {
        arrayRelease(*array);
        return;
    }
    arrayOwnBlock(*array, count * elementWords, false);
    memcpy(array->data, words, size_t(count) * size_t(elementWords) * sizeof(uint32_t));
    // The count goes back to elements: three vectors own a block of 12 words and have count 3.
    cell->count = count;
}

// Has no way to fail, so it may run only after every check in applyParse has passed and resolve
// has filled in the handles.
struct Applier {
    SavedParse& p;

    uint32_t handleOf(int32_t record) const { return record >= 0 ? p.records[record].handle : 0; }

    // The stored value into the slot; cells it needs come from the set's
    // pools. The checks have already passed, so a slot of another type is
    // left alone rather than trusted.
    void assign(Value* slot, int32_t n, VariableSet* set) {
        // Handles are already settled at this point, so a reference may point to an object whose
        // own block is filled in later, or back to the one being filled.
        const SavedNode& node = p.nodes[n];
        if (node.type == typeNone) {
            valueClear(*slot);
            return;
        }
        // An untyped slot takes on the stored type and gets a cell for it.
        if (slot->type == typeNone || !slot->payload) *slot = variableSetAllocValue(set, node.type, 0);
        if (slot->type != node.type || !slot->payload) return;
        const uint32_t* w = p.words.data() + node.words;
        switch (node.type) {
        case typeInteger:
        case typeFloat:
        case typeAtom: memcpy(slot->payload, w, 4); break;
        case typeVector: memcpy(slot->payload, w, sizeof(Vector4)); break;
        case typeReference: *valueHandleCell(*slot) = handleOf(node.record); break;
        // An INSTANCE stores no body, so it comes back as null; an INSTANCES array likewise comes
        // back empty.
        case typeInstance: *valueHandleCell(*slot) = 0; break;
        case typeInstances: arrayCellRelease(valueArrayCell(*slot)); break;
        case typeIntegers:
        case typeFloats:
        case typeAtoms: wordsInto(valueArrayCell(*slot), w, node.count, 1); break;
        case typeVectors: wordsInto(valueArrayCell(*slot), w, node.count, 4); break;
        case typeReferences: {
            auto* array = valueTypedCell<uint32_t>(*slot);
            if (node.count == 0) {
                arrayRelease(*array);
                break;
            }
            arrayOwnBlock(*array, node.count, false);
            array->count = node.count;
            int32_t i = 0;
            for (int32_t e = node.first; e != kNoNode && i < node.count; e = p.nodes[e].next)
                array->data[i++] = handleOf(p.nodes[e].record);
            break;
        }
        case typeArray: {
            // Elements have no declared type: each gets fresh storage of the
            // type it was stored with. The nesting is bounded by the parse.
            SharedArray<Value>* array = valueValuesCell(*slot);
            valueArrayResizeFresh(array, node.count);
            int32_t i = 0;
            for (int32_t e = node.first; e != kNoNode && i < node.count; e = p.nodes[e].next, i++) {
                Value element = {typeNone, nullptr};
                // An element stored as none gets no cell and stays none.
                if (p.nodes[e].type != typeNone) element = variableSetAllocValue(set, p.nodes[e].type, 0);
                assign(&element, e, set);
                array->data[i] = element;
            }
            break;
        }
        default: break;
        }
    }

    void block(ScriptObject* object, const SavedRecord& r) {
        VariableSet* m = &object->members;
        objectSetPositional(object, r.positional != 0);
        // Gives every stored position a slot before the loop writes names and values by index.
        if (r.positional) variableSetResize(m, r.memberCount);
        int32_t position = 0;
        for (int32_t n = r.firstMember; n != kNoNode; n = p.nodes[n].next, position++) {
            Atom name = p.nodes[n].name;
            int32_t at = position;
            if (r.positional) {
                // The names may be shared with other sets; writing without an own copy would
                // rename their members too.
                arrayMakeUnique(m->names);
                m->names.data[at] = name;
                variableSetNamesChanged(m);
            } else {
                at = variableSetFind(m, name);
                if (at < 0) {
                    // A name the object does not have is added as a new member at the end.
                    at = variableSetCount(m);
                    memberPlaceAt(object, at, name);
                }
            }
            if (at < variableSetCount(m)) assign(&m->values.data[at], n, m);
        }
        // Done after the loop, when all names and values are in place.
        object->rebindCallbacks();
    }

    void globals() {
        for (int32_t n = p.firstGlobal; n != kNoNode; n = p.nodes[n].next) {
            int32_t i = variableSetFind(&scriptGlobals, p.nodes[n].name);
            if (i >= 0) assign(&scriptGlobals.values.data[i], n, &scriptGlobals);
        }
    }
};

// An object this read brought into a slot: made there, or a deleted one
// taken up again.
struct Made {
    uint32_t handle;
    bool revived;
};

// Gives whatever the slot holds, a deleted object included; an index outside the list gives null.
ScriptObject* slotObject(const ClassEntry* entry, int32_t index) {
    return index >= 0 && index < entry->instances.count ? entry->instances.data[index] : nullptr;
}

// The object at the index of the class, made or taken up when the slot has
// none that lives.
ScriptObject* takeSlot(ClassEntry* entry, int32_t index, bool init, std::vector<Made>& made) {
    // Looked up before creation: if the same object comes back, it was a deleted one taken up
    // again, and takeBack must delete it rather than destroy it.
    ScriptObject* before = slotObject(entry, index);
    ScriptObject* object = instanceGetOrCreate(entry, index, init);
    if (object) made.push_back({object->handle, before == object});
    return object;
}

// Finds or makes the object of every record, in stream order.
bool resolve(SavedParse& p, bool append, std::vector<Made>& made) {
    // Used when appending, where stored indices are replaced by new ones: if stored index 5
    // becomes 12, each later record of that class with index 5 gets the object at 12.
    std::unordered_map<SlotKey, uint32_t, SlotKeyHash> remap;
    for (size_t i = 0; i < p.records.size(); i++) {
        SavedRecord r = p.records[i];
        ClassEntry* entry = classFind(r.className);
        if (!entry) continue;
        // An object whose members follow is made without initialising, as its block supplies them;
        // one that is merely named has to be set up by its class.
        bool init = !r.follows;
        bool share = classIsShare(entry);
        ScriptObject* object = nullptr;
        if (append && r.index != 0) {
            SlotKey key{entry, r.index};
            auto it = remap.find(key);
            if (it != remap.end()) {
                if (r.follows) return false;
                object = scriptObjectGet(it->second);
            } else {
                object = takeSlot(entry, classEntryNextIndex(entry), init, made);
                remap[key] = scriptObjectHandle(object);
            }
        } else if (!(r.index == 0 && share)) {
            // Branches run by initialising creation may have filled the slot.
            object = instanceFindNoCreate(r.index, r.className);
            // Such an object was not there when recordsFit looked, and the block must not
            // overwrite it.
            if (object && r.follows) return false;
            // An appended static instance is made without initialising.
            if (!object) object = takeSlot(entry, r.index, init && !append, made);
        }
        // Members without an object to hold them fail the whole read; a bare reference simply
        // becomes null.
        if (!object && r.follows) return false;
        p.records[i].handle = scriptObjectHandle(object);
    }
    return true;
}

// Undoes what a failed read brought in, newest first: made objects go
// without events, revived ones are deleted again.
void takeBack(const std::vector<Made>& made) {
    for (size_t i = made.size(); i-- > 0;) {
        ScriptObject* object = scriptObjectGet(made[i].handle);
        if (!object) continue;
        if (made[i].revived) {
            object->stateFlags |= objectDeleted;
            continue;
        }
        ClassEntry* entry = object->scriptClass ? object->scriptClass->entry : nullptr;
        // The slot is emptied only if this very object still sits in it.
        if (!entry || slotObject(entry, object->index) != object) continue;
        entry->instances.data[object->index] = nullptr;
        // Trailing empty slots are cut off so the list shrinks back: with one old object and two
        // made behind it, the count goes from 3 to 1.
        while (entry->instances.count > 0 && !entry->instances.data[entry->instances.count - 1])
            entry->instances.count--;
        object->destroy(objectDestroyFree);
    }
}

// Resolves, checks against the objects as they now are, fills them in and
// raises their load events. With globals, the globals are filled too.
bool applyParse(SavedParse& p, bool append, bool withGlobals) {
    // These checks come before anything is made, so a refusal here needs no undoing.
    if ((withGlobals && !globalsFit(p)) || !recordsFit(p, append)) return false;
    std::vector<Made> made;
    bool ok = resolve(p, append, made);
    // All blocks are checked before the first is filled, so a misfit in the last one leaves no
    // member or global changed.
    for (size_t i = 0; ok && i < p.records.size(); i++) {
        const SavedRecord& r = p.records[i];
        if (!r.follows) continue;
        ScriptObject* object = scriptObjectGet(r.handle);
        ok = object && objectBlockFits(p, r, object);
    }
    if (!ok) {
        takeBack(made);
        return false;
    }
    Applier apply{p};
    // Globals can be filled before the blocks because their references need handles, not finished
    // objects.
    if (withGlobals) apply.globals();
    for (const SavedRecord& r : p.records)
        if (r.follows)
            if (ScriptObject* object = scriptObjectGet(r.handle)) apply.block(object, r);
    // Events last, inner objects first, as each block ended in the stream.
    for (int32_t k : p.loadOrder) {
        // Looked up again by handle, since the load event of an earlier object may have ended this
        // one.
        ScriptObject* object = scriptObjectGet(p.records[k].handle);
        if (object && object->wantsLoadEvent()) object->raiseEvent(instanceState.phaseEvent);
    }
    return true;
}

// Runs after the load events, so handles go through handleLive. Null entries are kept as 0, and
// each position matches the stored list.
SharedArray<uint32_t> listedHandles(const SavedParse& p) {
    SharedArray<uint32_t> handles;
    for (int32_t n = p.firstListed; n != kNoNode; n = p.nodes[n].next) {
        int32_t r = p.nodes[n].record;
        *arrayGrow(handles, 1) = r >= 0 ? handleLive(p.records[r].handle) : 0;
    }
    return handles;
}

void dropPending() {
    delete savedState.pending;
    savedState.pending = nullptr;
}

// Adds to the parse it is given, which for a snapshot already holds the globals and the objects
// met in them.
bool readList(ChunkStream* stream, SavedParse& p) {
    int32_t count = 0;
    Parser parser{stream, p, {}};
    return streamReadCount(stream, &count) && parser.list(count);
}

// Gathers handles from REFERENCE and REFERENCES members as they stand, nulls and repeats included;
// exportTreeClosure sorts those out.
void collectReferences(ScriptObject* object, std::vector<uint32_t>& out) {
    const VariableSet& m = object->members;
    for (int32_t i = 0; i < m.values.count; i++) {
        Value v = m.values.data[i];
        if (!v.payload) continue;
        if (v.type == typeReference) {
            out.push_back(*valueHandleCell(v));
        } else if (v.type == typeReferences) {
            const SharedArray<uint32_t>* list = valueTypedCell<uint32_t>(v);
            for (int32_t k = 0; k < list->count; k++) out.push_back(list->data[k]);
        }
    }
}

}  // namespace

// ---- writing ----

void snapshotWrittenClear() {
    // Goes by the list of written handles instead of visiting every instance; a handle whose
    // object is gone gives null and is passed over.
    for (uint32_t handle : savedState.snapshotWrittenList)
        if (ScriptObject* object = scriptObjectGet(handle)) object->stateFlags &= ~uint32_t(objectWritten);
    savedState.snapshotWrittenList.clear();
}

bool snapshotWriteGlobals(ChunkStream* stream) {
    Writer w{stream, {}};
    for (int32_t i = 0; i < scriptGlobals.names.count && i < scriptGlobals.values.count; i++) {
        // Each value is drained before the next name is written, so nested blocks stay with their
        // global.
        if (!w.node() || !w.atom(scriptGlobals.names.data[i]) || !w.typed(scriptGlobals.values.data[i], 0) ||
            !w.drain())
            return false;
    }
    // Ends the globals, which carry no count; Parser::drain stops at this name.
    return w.atom(0);
}

bool snapshotWriteInstances(ChunkStream* stream, const SharedArray<uint32_t>& objects) {
    Writer w{stream, {}};
    int32_t count = objects.data ? objects.count : 0;
    if (!w.integer(count)) return false;
    for (int32_t i = 0; i < count; i++) {
        if (!w.listed(objects.data[i])) return false;
        busySignalRedraw(25);
    }
    return true;
}

// Stores the kind byte, the globals and a list of one, the main instance. Other objects get in
// through references from these.
bool snapshotWrite(ChunkStream* stream, uint32_t mainInstance) {
    snapshotWrittenClear();
    budgetReset();
    savedState.writing++;
    SharedArray<uint32_t> list;
    // Borrows the address of the parameter, so this array must not be released.
    list.data = &mainInstance;
    list.count = 1;
    bool ok = Writer{stream, {}}.byte(savedKindSnapshot) && snapshotWriteGlobals(stream) &&
              snapshotWriteInstances(stream, list);
    savedState.writing--;
    // Done after a failed write as well: a flag left behind would make a later save leave out that
    // object's members.
    snapshotWrittenClear();
    return ok;
}

bool exportWrite(ChunkStream* stream, const SharedArray<uint32_t>& objects) {
    snapshotWrittenClear();
    budgetReset();
    // Has to come after budgetReset, which sets it back to false.
    writeBudget.excludeStatic = true;
    savedState.writing++;
    bool ok = Writer{stream, {}}.byte(savedKindExport) && snapshotWriteInstances(stream, objects);
    savedState.writing--;
    writeBudget.excludeStatic = false;
    snapshotWrittenClear();
    return ok;
}

// Works in rounds: first the given objects, then what they refer to, and so on. If A refers to B
// and B back to A, starting from A gives A, B and then stops.
SharedArray<uint32_t> exportTreeClosure(const SharedArray<uint32_t>& objects) {
    SharedArray<uint32_t> result;
    std::unordered_set<uint32_t> taken;
    std::vector<uint32_t> pass(objects.data, objects.data + (objects.data ? objects.count : 0));
    std::vector<uint32_t> next, referred;
    while (!pass.empty()) {
        next.clear();
        for (uint32_t handle : pass) {
            ScriptObject* object = scriptObjectGet(handle);
            // Static and deleted objects are left out, and nothing is followed through them.
            if (!object || object->index == 0 || (object->stateFlags & objectDeleted)) continue;
            // The same handle may be queued several times within a round; this insertion keeps the
            // result free of repeats.
            if (!taken.insert(handle).second) continue;
            *arrayGrow(result, 1) = handle;
            referred.clear();
            collectReferences(object, referred);
            for (uint32_t r : referred)
                if (r && !taken.count(r)) next.push_back(r);
        }
        pass.swap(next);
    }
    return result;
}

// ---- reading ----

bool snapshotReadGlobals(ChunkStream* stream) {
    // Frees a parse left by an earlier call whose instances were not read.
    dropPending();
    SavedParse* p = new SavedParse;
    Parser parser{stream, *p, {}};
    if (!parser.globals()) {
        delete p;
        return false;
    }
    savedState.pending = p;
    return true;
}

bool snapshotReadInstances(ChunkStream* stream, SharedArray<uint32_t>* objects) {
    // Without waiting globals a new parse is used; its chain of globals is empty, so applying them
    // does nothing.
    SavedParse* p = savedState.pending ? savedState.pending : new SavedParse;
    // Let go before applying, as load events may start another read, and dropPending would then
    // free the parse in use here.
    savedState.pending = nullptr;
    bool ok = readList(stream, *p) && applyParse(*p, false, true);
    if (ok && objects) {
        arrayRelease(*objects);
        *objects = listedHandles(*p);
    }
    delete p;
    return ok;
}

// The stream has to stand behind the kind byte, which exportWrite puts first and the caller reads.
// On failure the list in objects is left as it was.
bool exportRead(ChunkStream* stream, bool append, SharedArray<uint32_t>* objects) {
    SavedParse p;
    if (!readList(stream, p) || !applyParse(p, append, false)) return false;
    if (objects) {
        arrayRelease(*objects);
        *objects = listedHandles(p);
    }
    return true;
}

void savedWarnUnread(Atom name, const char* builtin, int32_t kind, uint8_t wanted) {
    SharedString path = savePath(name);
    bool snapshot = wanted == savedKindSnapshot;
    // The kind was right, so the fault lies in what follows it. A negative kind means that not
    // even that byte could be read.
    if (kind == wanted)
        diagWarning(stringChars(path), 0, ScriptMsg::damagedSave, snapshot ? "snapshot" : "export", builtin);
    else if (kind == savedKindExport || kind == savedKindSnapshot)
        diagWarning(stringChars(path), 0, ScriptMsg::notSaveOfKind, snapshot ? "a snapshot" : "an export", builtin);
    else if (kind < 0)
        diagWarning(stringChars(path), 0, ScriptMsg::saveWithoutKind, builtin);
    else
        diagWarning(stringChars(path), 0, ScriptMsg::saveOfNoKind, kind, builtin);
    arrayRelease(path);
}

// On its own this stores the object with its members. Within a running save it stores members only
// if that save has not done so already.
bool savedReferenceWrite(ChunkStream* stream, uint32_t handle) {
    StandaloneWrite scope;
    Writer w{stream, {}};
    return w.reference(handle) && w.drain();
}

// The stream holds no count here, so the caller must pass the number of references that were
// written. The array is replaced only when the whole read succeeds.
bool savedReferencesRead(ChunkStream* stream, int32_t count, SharedArray<uint32_t>* handles) {
    SavedParse p;
    Parser parser{stream, p, {}};
    if (!countWithinLimit(count) || !parser.list(count) || !applyParse(p, false, false)) return false;
    arrayRelease(*handles);
    *handles = listedHandles(p);
    return true;
}

namespace {

bool streamRefWrite(ChunkStream* stream, uint32_t handle) { return savedReferenceWrite(stream, handle); }

bool streamRefRead(ChunkStream* stream, VariableSet*, uint32_t* handle) {
    SharedArray<uint32_t> read;
    if (!savedReferencesRead(stream, 1, &read)) return false;
    *handle = read.count > 0 ? read.data[0] : 0;
    // The array was a temporary for the one handle, which has been copied out by now.
    arrayRelease(read);
    return true;
}

Atom savedCurrentZone() { return zoneCurrent(); }

}  // namespace

// Gives the stream code its way to store and read object references. runtimeShutdown takes that
// form away again, so each boot has to install it anew.
void savedStateInstall() {
    objectStreamRefs = ObjectStreamRefs{streamRefWrite, streamRefRead};
    dataHooks.saveCurrentZone = savedCurrentZone;
}

// Every built-in name the engine answers, in registration order. Handlers
// that live above the script engine (renderer, game objects, shell) are
// bound as builtinHosted and resolved through the export records (script/hooks.h)
// when the registry fills itself.
#include "script/builtin_registry.h"

#include <iterator>

#include "script/builtins_array.h"
#include "script/builtins_bitwise.h"
#include "script/builtins_eval.h"
#include "script/builtins_numeric.h"
#include "script/builtins_system.h"
#include "script/builtins_text.h"
#include "script/builtins_vector.h"
#include "script/call_record.h"
#include "script/runtime.h"

// "new:menu" and "windowDesktop": the first argument is read as an atom; the
// value is always an INSTANCE holding null.
static void builtinNullInstanceNamed(CallRecord* record) {
    // The atom read here is dropped, so the name a script passes has no bearing on the result set
    // below.
    callArgAtom(0, record);
    callResultInstance(record, 0);
}

// Reads no argument at all. It differs from builtinNothing, which leaves the record untouched, in
// that it does set a result: an INSTANCE holding null.
static void builtinNullInstance(CallRecord* record) { callResultInstance(record, 0); }

// A marker as much as a handler. The registry compares each row's handler with this very function,
// first to list the hosted names and then to find the rows still to be bound, so a row bound to
// some other empty function would never be given its export handler.
#define HOSTED builtinHosted
// Final, unlike HOSTED: the registry does not look for an export handler for these rows. The name
// still counts as known, since builtinLookup returns a handler that does nothing where an unknown
// name gives null. A row with a null handler would end up bound the same way.
#define NOTHING builtinNothing

// Each row gives a name, a handler, the least number of arguments and one letter per argument by
// position; fields left out become 0 and null. "ini:read" with 3 and "aa." needs three arguments
// and reads the first two as atoms, so the argument check warns about a literal 5 in first place
// but lets a literal 0 pass as empty. "pdeclare" and "p:declare" are separate rows sharing a
// handler, so both names answer, which a rename would not give. These rows register first and
// therefore win over a row of the same name in the table below.
static const BuiltinRow namedRows[] = {
    {"seqi", builtinSeqi, 1, "nnn"}, {"seqv", builtinSeqv, 1, "vnv"}, {"seqf", builtinSeqf, 1, "nnn"},
    {"free", builtinFree}, {"clear", builtinClear}, {"copy", builtinCopy, 2, ".."},
    {"contain", builtinContain, 1}, {"zone", builtinZone, 0, "a"}, {"fullname", builtinFullname, 2, "aa"},
    {"sys:purge", builtinSysPurge}, {"sys:reboot", builtinSysReboot, 0, "a"},
    {"sys:snapshot", builtinSysSnapshot, 1, "a"},
    {"sys:export", builtinSysExport, 2, "a.a"}, {"sys:import", builtinSysImport, 1, "aa"},
    {"sys:zones", builtinSysZones},
    {"sys:directory", builtinSysDirectory}, {"sys:select", builtinSysSelect, 1, "k"},
    {"sys:delete", builtinSysDelete, 1, "a"},
    {"sys:group", builtinSysGroup, 0, "a"}, {"sys:version", builtinSysVersion, 0, "nn"},
    {"sys:caps", builtinSysCaps, 1, "a"},
    {"pdeclare", builtinMemberDeclare, 1, ".na"}, {"pdeclareset", builtinMemberDeclareSet, 1, ".nna"},
    {"presize", builtinMemberResize, 1, ".n"},
    {"pname", builtinMemberName, 1, ".na"}, {"p:declare", builtinMemberDeclare, 1, ".na"},
    {"p:declareset", builtinMemberDeclareSet, 1, ".nna"},
    {"p:resize", builtinMemberResize, 1, ".n"}, {"p:name", builtinMemberName, 1, ".na"},
    {"eval", builtinEval}, {"e:find", builtinEvalFind, 1, "an"}, {"e:compile", builtinEvalCompile, 2, "n."},
    {"e:merge", builtinEvalMerge, 0, "n."}, {"e:link", builtinEvalLink, 2, ".ame"},
    {"e:clear", builtinEvalClear, 1, ".a"},
    {"ini:read", builtinIniRead, 3, "aa."}, {"ini:write", NOTHING},
    {"lopen", builtinLopen, 0, "aa"}, {"lprint", builtinLprint}, {"lwrite", builtinLwrite},
    {"lprintln", builtinLprintln}, {"lwriteln", builtinLwriteln},
    {"sequence", builtinSequence, 3, "vvn"}, {"repeat", builtinRepeat, 2, ".n"}, {"resize", builtinResize, 2, ".n."},
    {"insert", builtinInsert, 2}, {"feedin", builtinFeedin, 2, ".nn."}, {"delete", builtinDelete, 1, ".nn"},
    {"remove", builtinRemove, 2, ".nn"}, {"include", builtinInclude, 2}, {"excludef", builtinExcludef, 2},
    {"exclude", builtinExclude, 2}, {"pack", builtinPack, 2, "..nn"}, {"unpack", builtinUnpack, 2, "..nn"},
    {"sort", builtinSort, 1}, {"isort", builtinIsort, 1}, {"sum", builtinSum, 1}, {"min", builtinMin, 1},
    {"max", builtinMax, 1}, {"minmax", builtinMinmax, 3, ".&&"}, {"mul", builtinMul, 1},
    {"rand", builtinRand, 0, "..n"},
    {"polar", builtinPolar, 1, "vn"}, {"clip", builtinClip, 3},
    {"or", builtinOr, 2, "nn"}, {"and", builtinAnd, 2, "nn"}, {"nand", builtinNand, 2, "nn"},
    {"xor", builtinXor, 2, "nn"},
    {"shr", builtinShr, 2, "nn"}, {"shl", builtinShl, 2, "nn"}, {"nob", builtinNob, 1, "n"},
    {"rands", builtinRands, 0, "n"}, {"vectors", builtinVectors}, {"xform2", builtinXform2, 2, "v.."},
    {"v:swap", builtinSwap, 2, "&&"},
    {"atom", builtinAtom}, {"string:make", builtinStringMake}, {"string:load", builtinStringLoad, 1, "a"},
    {"string:form", builtinStringForm, 2, "s."}, {"binary:load", builtinBinaryLoad, 1, "a"},
    {"factory", builtinFactory, 2, "aa>G"}, {"own", builtinOwn, 1}, {"q:queue", builtinQueue, 2},
    {"q:unqueue", builtinUnqueue}, {"q:pause", builtinPause}, {"q:unpause", builtinUnpause},
    {"rendSetCoords", HOSTED}, {"rendSetPassParams", HOSTED}, {"rendSetPassColors", HOSTED},
    {"rendSetColor", HOSTED}, {"rendGetTexture", HOSTED}, {"rendClip", HOSTED},
    {"rendSetViewport", HOSTED}, {"rendSetShape", HOSTED}, {"rendFill", HOSTED},
    {"rendParticles", HOSTED}, {"rendLine", HOSTED}, {"rendLineFloat", HOSTED},
    {"rendLineWidth", HOSTED},
    {"dbg:breakpoint", builtinDbgBreakpoint}, {"dbg:logging", builtinDbgLogging},
};

// The numbers in the group comments are positions in this array. In a registry that was empty
// before filling, the index is 101 higher, because the named list comes first: row 117,
// "rendNewBrush", lands at 218. "rendSetPassColors" is also in the named list, and lookups find
// that earlier row. A least count below the number of letters marks optional arguments:
// "vectorsPackSeg" with 3 and ".nnnnn" describes six, of which the last three may be left out. A
// row such as "shapeArea", with a count and no letters, states only how many arguments a call must
// give.
static const BuiltinRow tableRows[] = {
    // 0-10
    {"rendLoadTextureLibrary", HOSTED}, {"rendSaveTextureLibrary", HOSTED},
    {"rendFreeTextureLibrary", HOSTED}, {"rendBrowseTextureLibrary", HOSTED},
    {"rendGetX", HOSTED}, {"rendGetY", HOSTED}, {"rendGetTexturePass", HOSTED},
    {"rendSetTextureFormat", HOSTED}, {"rendReset", HOSTED}, {"rendSet", HOSTED},
    {"rendInit", HOSTED},
    // 11-32
    {"rendColorDepth", HOSTED}, {"rendDepthColor", HOSTED}, {"rendColorVector", HOSTED},
    {"rendColor", HOSTED}, {"rendColorR", HOSTED}, {"rendColorG", HOSTED},
    {"rendColorB", HOSTED}, {"rendColorA", HOSTED}, {"rendColorAdd", HOSTED},
    {"rendColorSub", HOSTED}, {"rendColorMul", HOSTED}, {"rendColorMin", HOSTED},
    {"rendColorMax", HOSTED}, {"rendColorAlpha", HOSTED}, {"rendColorBlend", HOSTED},
    {"rendColorBlendFill", HOSTED}, {"rendColorBlendArray", HOSTED}, {"rendColorMix", HOSTED},
    {"rendColorMixArray", HOSTED}, {"rendColorRamp", HOSTED}, {"rendColorPalette", HOSTED},
    {"rendColorPaletteArray", HOSTED},
    // 33-57
    {"rendBrushCopy", HOSTED}, {"rendClear", HOSTED}, {"rendClearCoords", HOSTED},
    {"rendClearPass", HOSTED}, {"rendSetSkip", HOSTED}, {"rendSetBrush", HOSTED},
    {"rendSetTexture", HOSTED}, {"rendSetTarget", HOSTED}, {"rendSetTestTexture", HOSTED},
    {"rendSetTestTarget", HOSTED}, {"rendSetOffset", HOSTED}, {"rendGetTarget", HOSTED},
    {"rendGetTestTarget", HOSTED}, {"rendGetPalette", HOSTED}, {"rendSetPalette", HOSTED},
    {"rendGetViewport", HOSTED}, {"rendGetOffset", HOSTED}, {"rendSetPassOffset", HOSTED},
    {"rendSetPassFrame", HOSTED}, {"rendSetPassColor", HOSTED}, {"rendSetPassColors", HOSTED},
    {"rendSetPassTexture", HOSTED}, {"rendBrushAppend", HOSTED}, {"rendBrushNest", HOSTED},
    {"rendBrushBack", HOSTED},
    // 58-70
    {"rendSetPass", HOSTED}, {"rendSetWrite", HOSTED}, {"rendSetBlending", HOSTED},
    {"rendSetBlendingColor", NOTHING}, {"rendSetBlendingAlpha", NOTHING},
    {"rendSetTest", HOSTED}, {"rendSetTestRenderer", HOSTED}, {"rendSetRenderer", HOSTED},
    {"rendSetSampler", HOSTED}, {"rendSetMapper", HOSTED}, {"rendSetTextFont", HOSTED},
    {"rendSetTextSpacing", HOSTED}, {"rendSetTextAlignment", HOSTED},
    // 71-108
    {"rendText", HOSTED}, {"rendTextRect", HOSTED}, {"rendTextRectLen", HOSTED},
    {"rendGetTextY", HOSTED}, {"rendGetTextX", HOSTED}, {"rendSprite", HOSTED},
    {"rendSpriteSub", HOSTED}, {"rendSpriteFrame", HOSTED}, {"rendSpriteFrameSub", HOSTED},
    {"rendBlit", HOSTED}, {"rendScanline", HOSTED}, {"rendScanlineColor", HOSTED},
    {"rendScanlineRamp", HOSTED}, {"rendParticleSelect", HOSTED}, {"rendParticlesFast", HOSTED},
    {"rendLineIndex", HOSTED}, {"rendLinesIndex", HOSTED}, {"rendLineStripIndex", HOSTED},
    {"rendTriangle", HOSTED}, {"rendTriangles", HOSTED}, {"rendTriangleFloat", HOSTED},
    {"rendTrianglesFloat", HOSTED}, {"rendTriangleVector", HOSTED},
    {"rendTrianglesVector", HOSTED}, {"rendTriangleABC", HOSTED}, {"rendTrianglesABC", HOSTED},
    {"rendTriangleIndex", HOSTED}, {"rendTrianglesIndex", HOSTED},
    {"rendTriangleStripIndex", HOSTED}, {"rendTrianglesRange", HOSTED},
    {"rendTriangleStripRange", HOSTED}, {"rendPolygon", HOSTED}, {"rendObject", HOSTED},
    {"rendObjectSort", HOSTED}, {"rendSetArea", HOSTED}, {"rendSetAreaCombine", NOTHING},
    {"rendAreaClear", HOSTED}, {"rendAreaFill", HOSTED},
    // 109-116
    {"inputStream", HOSTED}, {"inputStreamOpen", HOSTED}, {"inputStreamClose", HOSTED},
    {"inputDevice", HOSTED}, {"inputDeviceKeyCode", HOSTED}, {"inputDeviceKeyName", HOSTED},
    {"inputDeviceKeys", HOSTED}, {"inputDeviceJoystick", HOSTED},
    // 117-134
    {"rendNewBrush", HOSTED}, {"rendNewArea", HOSTED}, {"rendNewFont", HOSTED},
    {"newMatrixF", HOSTED}, {"newSprite", HOSTED}, {"newLayer", HOSTED}, {"newFX", HOSTED},
    {"newMenu", builtinNullInstanceNamed}, {"newTexture", HOSTED}, {"newPhysics", HOSTED},
    {"newAnimation", HOSTED}, {"newPuppet", HOSTED}, {"newProp", HOSTED},
    {"newConsole", HOSTED}, {"factoryBrush", HOSTED}, {"factoryTexture", HOSTED},
    {"factoryFX", HOSTED}, {"factorySprite", HOSTED},
    // 135-145
    {"collisionStart", HOSTED}, {"collisionPop", HOSTED},
    {"windowDesktop", builtinNullInstanceNamed}, {"windowFocus", builtinNullInstance},
    {"frameCount", HOSTED}, {"frameTime", HOSTED}, {"frameTimeMS", HOSTED},
    {"frameMS", HOSTED}, {"frameFPS", HOSTED}, {"frameFPSLock", HOSTED}, {"timeMS", HOSTED},
    // 146-170
    {"musicLoad", HOSTED}, {"musicPlay", HOSTED}, {"musicStop", HOSTED},
    {"musicSetLooping", HOSTED}, {"musicSetVolume", HOSTED}, {"musicIsPlaying", HOSTED},
    {"musicGoTo", HOSTED}, {"soundLoadSampleLibrary", NOTHING}, {"soundGetSample", HOSTED},
    {"soundSetSample", HOSTED}, {"soundNewSample", HOSTED}, {"soundPlay", HOSTED},
    {"soundPlayAt", HOSTED}, {"soundChannelPlay", HOSTED}, {"soundChannelStop", HOSTED},
    {"soundChannelSetVolume", HOSTED}, {"soundChannelSetPan", HOSTED},
    {"soundChannelSetRate", HOSTED}, {"soundChannelGetVolume", HOSTED},
    {"soundChannelGetPan", HOSTED}, {"soundChannelGetRate", HOSTED},
    {"soundChannelIsPlaying", HOSTED}, {"soundNewChannel", HOSTED},
    {"soundReleaseChannel", HOSTED}, {"soundReleaseSample", NOTHING},
    // 171-185
    {"vector", builtinVector, 0, "nnnn"}, {"vectorsPack", builtinVectorsPack, 3, ".nnn"},
    {"vectorsPackSeg", builtinVectorsPackSeg, 3, ".nnnnn"},
    {"vectorsUnpack", builtinVectorsUnpack, 2, ".nn"}, {"vectorsUnpackSeg", builtinVectorsUnpackSeg, 2, ".nnnn"},
    {"QuaternionFromAxis", builtinQuatFromAxis, 1, "v"},
    {"QuaternionToAxis", builtinQuatToAxis, 1, "v"}, {"QuaternionMul", builtinQuatMul, 2, "vv"},
    {"QuaternionConj", builtinQuatConjugate, 1, "v"},
    {"QuaternionXForm", builtinQuatXform, 2, "vv"}, {"pointInTriangle", builtinPointInTriangle, 4, "vvvv"},
    {"lineClipBox2d", builtinLineClipBox, 3, "v&&"},
    {"boxTestBox2d", builtinBoxTestBox, 2, "vv"}, {"shapeArea", builtinShapeArea, 1},
    {"shapeTriangulate", builtinShapeTriangulate, 2},
    // 186-194
    {"kavoPostObject", HOSTED}, {"busySignal", HOSTED}, {"busySignalBlend", HOSTED},
    {"busySignalColor", HOSTED}, {"busySignalSetup", HOSTED}, {"mainExit", HOSTED},
    {"mainTitle", HOSTED}, {"loadFactories", HOSTED}, {"freeFactories", HOSTED},
    // Names added since go here, in the order they register.
};

// Applied in order once both lists are registered, each to the first row that has the existing
// name at that moment. "QuaternionMul", row 178 of the table, keeps its handler and its "vv"
// signature but answers as "Q:mul" only; looking up the old name then gives null. A hosted row is
// resolved under its new name, so the export records are asked for "new:brush" and not for
// "rendNewBrush". A misspelt existing name changes nothing and raises no error, so check it
// against the rows above when adding an entry.
static const BuiltinRename renameRows[] = {
    {"sys:title", "mainTitle"}, {"sys:shutdown", "mainExit"},
    {"new:brush", "rendNewBrush"}, {"new:font", "rendNewFont"}, {"new:area", "rendNewArea"},
    {"new:matrix", "newMatrixF"}, {"new:texture", "newTexture"}, {"new:sprite", "newSprite"},
    {"new:layer", "newLayer"}, {"new:fx", "newFX"}, {"new:menu", "newMenu"},
    {"new:physics", "newPhysics"}, {"new:animation", "newAnimation"},
    {"new:puppet", "newPuppet"}, {"new:prop", "newProp"}, {"new:console", "newConsole"},
    {"factory:brush", "factoryBrush"}, {"factory:texture", "factoryTexture"},
    {"factory:fx", "factoryFX"}, {"factory:sprite", "factorySprite"},
    {"Q:axisQ", "QuaternionFromAxis"}, {"Q:Qaxis", "QuaternionToAxis"},
    {"Q:mul", "QuaternionMul"}, {"Q:conjugate", "QuaternionConj"},
    {"Q:xform", "QuaternionXForm"}, {"L:clip2box", "lineClipBox2d"},
    {"B:test2box", "boxTestBox2d"},
};

// An exact count: adding or dropping a row in the named list stops the build until
// kBuiltinNamedCount agrees. It also keeps the offset between table positions and registry indexes
// at 101.
static_assert(std::size(namedRows) == kBuiltinNamedCount, "the named list holds its 101 rows");
// Only a lower bound, so rows appended after position 194 compile without touching
// kBuiltinTableCount. It checks the number of rows and not their order, which has to be kept by
// hand.
static_assert(std::size(tableRows) >= kBuiltinTableCount, "the table starts with its 195 rows");
// Exact again, so a new rename needs kBuiltinRenameCount raised along with it.
static_assert(std::size(renameRows) == kBuiltinRenameCount, "the renames are 27");

// The spans view the static arrays without copying them, and those arrays last as long as the
// program. Their lengths come from the arrays and not from the count constants, so a row added to
// the table is registered with no further change. The extern declarations in the header give these
// const objects external linkage; without them each would be private to this source and
// builtinRegisterAll could not link to it.
const std::span<const BuiltinRow> builtinNamed = namedRows;
const std::span<const BuiltinRow> builtinTable = tableRows;
const std::span<const BuiltinRename> builtinRenames = renameRows;

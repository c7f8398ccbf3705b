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
    callArgAtom(0, record);
    callResultInstance(record, 0);
}

static void builtinNullInstance(CallRecord* record) { callResultInstance(record, 0); }

#define HOSTED builtinHosted
#define NOTHING builtinNothing

static const BuiltinRow namedRows[] = {
    {"seqi", builtinSeqi, 1}, {"seqv", builtinSeqv, 1}, {"seqf", builtinSeqf, 1},
    {"free", builtinFree}, {"clear", builtinClear}, {"copy", builtinCopy, 2},
    {"contain", builtinContain}, {"zone", builtinZone}, {"fullname", builtinFullname},
    {"sys:purge", builtinSysPurge}, {"sys:reboot", builtinSysReboot}, {"sys:snapshot", builtinSysSnapshot, 1},
    {"sys:export", builtinSysExport, 2}, {"sys:import", builtinSysImport, 1}, {"sys:zones", builtinSysZones},
    {"sys:directory", builtinSysDirectory}, {"sys:select", builtinSysSelect, 1}, {"sys:delete", builtinSysDelete, 1},
    {"sys:group", builtinSysGroup, 1}, {"sys:version", builtinSysVersion}, {"sys:caps", builtinSysCaps, 1},
    {"pdeclare", builtinMemberDeclare, 1}, {"pdeclareset", builtinMemberDeclareSet, 1}, {"presize", builtinMemberResize},
    {"pname", builtinMemberName, 1}, {"p:declare", builtinMemberDeclare, 1}, {"p:declareset", builtinMemberDeclareSet, 1},
    {"p:resize", builtinMemberResize}, {"p:name", builtinMemberName, 1},
    {"eval", builtinEval}, {"e:find", builtinEvalFind, 1}, {"e:compile", builtinEvalCompile, 2},
    {"e:merge", builtinEvalMerge, 2}, {"e:link", builtinEvalLink, 2}, {"e:clear", builtinEvalClear, 1},
    {"ini:read", builtinIniRead, 2}, {"ini:write", NOTHING},
    {"lopen", builtinLopen, 1}, {"lprint", builtinLprint}, {"lwrite", builtinLwrite},
    {"lprintln", builtinLprintln}, {"lwriteln", builtinLwriteln},
    {"sequence", builtinSequence, 3}, {"repeat", builtinRepeat, 2}, {"resize", builtinResize, 2},
    {"insert", builtinInsert, 2}, {"feedin", builtinFeedin, 2}, {"delete", builtinDelete, 1},
    {"remove", builtinRemove, 2}, {"include", builtinInclude, 2}, {"excludef", builtinExcludef, 2},
    {"exclude", builtinExclude, 2}, {"pack", builtinPack, 2}, {"unpack", builtinUnpack, 2},
    {"sort", builtinSort, 1}, {"isort", builtinIsort, 1}, {"sum", builtinSum, 1}, {"min", builtinMin, 1},
    {"max", builtinMax, 1}, {"minmax", builtinMinmax, 3}, {"mul", builtinMul, 1}, {"rand", builtinRand},
    {"polar", builtinPolar}, {"clip", builtinClip, 3},
    {"or", builtinOr, 2}, {"and", builtinAnd, 2}, {"nand", builtinNand, 2}, {"xor", builtinXor, 2},
    {"shr", builtinShr, 2}, {"shl", builtinShl, 2}, {"nob", builtinNob, 1},
    {"rands", builtinRands, 1}, {"vectors", builtinVectors}, {"xform2", builtinXform2}, {"v:swap", builtinSwap, 2},
    {"atom", builtinAtom}, {"string:make", builtinStringMake}, {"string:load", builtinStringLoad, 1},
    {"string:form", builtinStringForm, 1}, {"binary:load", builtinBinaryLoad, 1},
    {"factory", builtinFactory, 2}, {"own", builtinOwn, 1}, {"q:queue", builtinQueue, 2},
    {"q:unqueue", builtinUnqueue, 1}, {"q:pause", builtinPause, 1}, {"q:unpause", builtinUnpause, 1},
    {"rendSetCoords", HOSTED}, {"rendSetPassParams", HOSTED}, {"rendSetPassColors", HOSTED, 2},
    {"rendSetColor", HOSTED, 1}, {"rendGetTexture", HOSTED}, {"rendClip", HOSTED, 2},
    {"rendSetViewport", HOSTED, 4}, {"rendSetShape", HOSTED, 2}, {"rendFill", HOSTED, 4},
    {"rendParticles", HOSTED, 3}, {"rendLine", HOSTED, 4}, {"rendLineFloat", HOSTED, 4},
    {"rendLineWidth", HOSTED, 7},
    {"dbg:breakpoint", builtinDbgBreakpoint}, {"dbg:logging", builtinDbgLogging},
};

static const BuiltinRow tableRows[] = {
    // 0-10
    {"rendLoadTextureLibrary", HOSTED, 1}, {"rendSaveTextureLibrary", HOSTED, 2},
    {"rendFreeTextureLibrary", HOSTED, 1}, {"rendBrowseTextureLibrary", HOSTED, 1},
    {"rendGetX", HOSTED}, {"rendGetY", HOSTED}, {"rendGetTexturePass", HOSTED, 1},
    {"rendSetTextureFormat", HOSTED, 3}, {"rendReset", HOSTED}, {"rendSet", HOSTED},
    {"rendInit", HOSTED},
    // 11-32
    {"rendColorDepth", HOSTED, 1}, {"rendDepthColor", HOSTED, 1}, {"rendColorVector", HOSTED, 1},
    {"rendColor", HOSTED, 3}, {"rendColorR", HOSTED, 1}, {"rendColorG", HOSTED, 1},
    {"rendColorB", HOSTED, 1}, {"rendColorA", HOSTED, 1}, {"rendColorAdd", HOSTED},
    {"rendColorSub", HOSTED}, {"rendColorMul", HOSTED}, {"rendColorMin", HOSTED},
    {"rendColorMax", HOSTED}, {"rendColorAlpha", HOSTED}, {"rendColorBlend", HOSTED},
    {"rendColorBlendFill", HOSTED}, {"rendColorBlendArray", HOSTED}, {"rendColorMix", HOSTED},
    {"rendColorMixArray", HOSTED}, {"rendColorRamp", HOSTED}, {"rendColorPalette", HOSTED},
    {"rendColorPaletteArray", HOSTED},
    // 33-57
    {"rendBrushCopy", HOSTED, 2}, {"rendClear", HOSTED}, {"rendClearCoords", HOSTED},
    {"rendClearPass", HOSTED, 1}, {"rendSetSkip", HOSTED, 1}, {"rendSetBrush", HOSTED, 1},
    {"rendSetTexture", HOSTED, 1}, {"rendSetTarget", HOSTED}, {"rendSetTestTexture", HOSTED},
    {"rendSetTestTarget", HOSTED}, {"rendSetOffset", HOSTED, 2}, {"rendGetTarget", HOSTED},
    {"rendGetTestTarget", HOSTED}, {"rendGetPalette", HOSTED}, {"rendSetPalette", HOSTED},
    {"rendGetViewport", HOSTED, 4}, {"rendGetOffset", HOSTED, 2}, {"rendSetPassOffset", HOSTED, 3},
    {"rendSetPassFrame", HOSTED, 2}, {"rendSetPassColor", HOSTED, 2}, {"rendSetPassColors", HOSTED, 2},
    {"rendSetPassTexture", HOSTED, 2}, {"rendBrushAppend", HOSTED}, {"rendBrushNest", HOSTED},
    {"rendBrushBack", HOSTED},
    // 58-70
    {"rendSetPass", HOSTED}, {"rendSetWrite", HOSTED, 2}, {"rendSetBlending", HOSTED, 1},
    {"rendSetBlendingColor", NOTHING}, {"rendSetBlendingAlpha", NOTHING},
    {"rendSetTest", HOSTED, 1}, {"rendSetTestRenderer", HOSTED, 1}, {"rendSetRenderer", HOSTED, 1},
    {"rendSetSampler", HOSTED, 1}, {"rendSetMapper", HOSTED, 1}, {"rendSetTextFont", HOSTED, 1},
    {"rendSetTextSpacing", HOSTED}, {"rendSetTextAlignment", HOSTED, 1},
    // 71-108
    {"rendText", HOSTED, 3}, {"rendTextRect", HOSTED, 5}, {"rendTextRectLen", HOSTED, 5},
    {"rendGetTextY", HOSTED}, {"rendGetTextX", HOSTED}, {"rendSprite", HOSTED, 2},
    {"rendSpriteSub", HOSTED, 6}, {"rendSpriteFrame", HOSTED, 3}, {"rendSpriteFrameSub", HOSTED, 7},
    {"rendBlit", HOSTED, 4}, {"rendScanline", HOSTED}, {"rendScanlineColor", HOSTED},
    {"rendScanlineRamp", HOSTED}, {"rendParticleSelect", HOSTED, 2}, {"rendParticlesFast", HOSTED, 4},
    {"rendLineIndex", HOSTED, 2}, {"rendLinesIndex", HOSTED, 2}, {"rendLineStripIndex", HOSTED, 2},
    {"rendTriangle", HOSTED, 2}, {"rendTriangles", HOSTED, 3}, {"rendTriangleFloat", HOSTED, 2},
    {"rendTrianglesFloat", HOSTED, 3}, {"rendTriangleVector", HOSTED, 1},
    {"rendTrianglesVector", HOSTED, 2}, {"rendTriangleABC", HOSTED, 3}, {"rendTrianglesABC", HOSTED, 4},
    {"rendTriangleIndex", HOSTED, 3}, {"rendTrianglesIndex", HOSTED, 2},
    {"rendTriangleStripIndex", HOSTED, 2}, {"rendTrianglesRange", HOSTED, 2},
    {"rendTriangleStripRange", HOSTED, 2}, {"rendPolygon", HOSTED, 2}, {"rendObject", HOSTED, 2},
    {"rendObjectSort", HOSTED, 2}, {"rendSetArea", HOSTED}, {"rendSetAreaCombine", NOTHING},
    {"rendAreaClear", HOSTED, 1}, {"rendAreaFill", HOSTED, 1},
    // 109-116
    {"inputStream", HOSTED}, {"inputStreamOpen", HOSTED}, {"inputStreamClose", HOSTED},
    {"inputDevice", HOSTED, 1}, {"inputDeviceKeyCode", HOSTED, 2}, {"inputDeviceKeyName", HOSTED, 2},
    {"inputDeviceKeys", HOSTED, 1}, {"inputDeviceJoystick", HOSTED, 1},
    // 117-134
    {"rendNewBrush", HOSTED}, {"rendNewArea", HOSTED, 1}, {"rendNewFont", HOSTED},
    {"newMatrixF", HOSTED}, {"newSprite", HOSTED}, {"newLayer", HOSTED}, {"newFX", HOSTED, 1},
    {"newMenu", builtinNullInstanceNamed}, {"newTexture", HOSTED, 2}, {"newPhysics", HOSTED},
    {"newAnimation", HOSTED, 1}, {"newPuppet", HOSTED}, {"newProp", HOSTED},
    {"newConsole", HOSTED, 1}, {"factoryBrush", HOSTED, 1}, {"factoryTexture", HOSTED, 1},
    {"factoryFX", HOSTED, 1}, {"factorySprite", HOSTED, 1},
    // 135-145
    {"collisionStart", HOSTED}, {"collisionPop", HOSTED, 2},
    {"windowDesktop", builtinNullInstanceNamed}, {"windowFocus", builtinNullInstance},
    {"frameCount", HOSTED}, {"frameTime", HOSTED}, {"frameTimeMS", HOSTED},
    {"frameMS", HOSTED}, {"frameFPS", HOSTED}, {"frameFPSLock", HOSTED, 1}, {"timeMS", HOSTED},
    // 146-170
    {"musicLoad", HOSTED, 1}, {"musicPlay", HOSTED}, {"musicStop", HOSTED},
    {"musicSetLooping", HOSTED, 1}, {"musicSetVolume", HOSTED, 1}, {"musicIsPlaying", HOSTED},
    {"musicGoTo", HOSTED, 1}, {"soundLoadSampleLibrary", NOTHING}, {"soundGetSample", HOSTED, 1},
    {"soundSetSample", HOSTED, 4}, {"soundNewSample", HOSTED}, {"soundPlay", HOSTED, 1},
    {"soundPlayAt", HOSTED, 4}, {"soundChannelPlay", HOSTED, 2}, {"soundChannelStop", HOSTED, 1},
    {"soundChannelSetVolume", HOSTED, 2}, {"soundChannelSetPan", HOSTED, 2},
    {"soundChannelSetRate", HOSTED, 2}, {"soundChannelGetVolume", HOSTED, 1},
    {"soundChannelGetPan", HOSTED, 1}, {"soundChannelGetRate", HOSTED, 1},
    {"soundChannelIsPlaying", HOSTED, 1}, {"soundNewChannel", HOSTED},
    {"soundReleaseChannel", HOSTED, 1}, {"soundReleaseSample", NOTHING},
    // 171-185
    {"vector", builtinVector}, {"vectorsPack", builtinVectorsPack, 3}, {"vectorsPackSeg", builtinVectorsPackSeg, 3},
    {"vectorsUnpack", builtinVectorsUnpack, 3}, {"vectorsUnpackSeg", builtinVectorsUnpackSeg, 3}, {"QuaternionFromAxis", builtinQuatFromAxis, 1},
    {"QuaternionToAxis", builtinQuatToAxis, 1}, {"QuaternionMul", builtinQuatMul, 2}, {"QuaternionConj", builtinQuatConjugate, 1},
    {"QuaternionXForm", builtinQuatXform, 2}, {"pointInTriangle", builtinPointInTriangle, 4}, {"lineClipBox2d", builtinLineClipBox, 3},
    {"boxTestBox2d", builtinBoxTestBox, 2}, {"shapeArea", builtinShapeArea, 1}, {"shapeTriangulate", builtinShapeTriangulate, 2},
    // 186-194
    {"kavoPostObject", HOSTED, 2}, {"busySignal", HOSTED}, {"busySignalBlend", HOSTED, 2},
    {"busySignalColor", HOSTED, 2}, {"busySignalSetup", HOSTED, 3}, {"mainExit", HOSTED},
    {"mainTitle", HOSTED, 1}, {"loadFactories", HOSTED}, {"freeFactories", HOSTED},
    // Names added since go here, in the order they register.
};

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

static_assert(std::size(namedRows) == kBuiltinNamedCount, "the named list holds its 101 rows");
static_assert(std::size(tableRows) >= kBuiltinTableCount, "the table starts with its 195 rows");
static_assert(std::size(renameRows) == kBuiltinRenameCount, "the renames are 27");

const std::span<const BuiltinRow> builtinNamed = namedRows;
const std::span<const BuiltinRow> builtinTable = tableRows;
const std::span<const BuiltinRename> builtinRenames = renameRows;

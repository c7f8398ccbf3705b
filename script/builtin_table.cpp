// Every built-in name the engine answers, in registration order. Handlers
// that live above the script engine (renderer, game objects, shell) are
// bound as builtinHosted and resolved through the export records (script/hooks.h)
// when the registry fills itself.
#include "script/builtin_registry.h"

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

const BuiltinRow builtinNamed[kBuiltinNamedCount] = {
    {"seqi", builtinSeqi}, {"seqv", builtinSeqv}, {"seqf", builtinSeqf},
    {"free", builtinFree}, {"clear", builtinClear}, {"copy", builtinCopy},
    {"contain", builtinContain}, {"zone", builtinZone}, {"fullname", builtinFullname},
    {"sys:purge", builtinSysPurge}, {"sys:reboot", builtinSysReboot}, {"sys:snapshot", builtinSysSnapshot},
    {"sys:export", builtinSysExport}, {"sys:import", builtinSysImport}, {"sys:zones", builtinSysZones},
    {"sys:directory", builtinSysDirectory}, {"sys:select", builtinSysSelect}, {"sys:delete", builtinSysDelete},
    {"sys:group", builtinSysGroup}, {"sys:version", builtinSysVersion}, {"sys:caps", builtinSysCaps},
    {"pdeclare", builtinMemberDeclare}, {"pdeclareset", builtinMemberDeclareSet}, {"presize", builtinMemberResize},
    {"pname", builtinMemberName}, {"p:declare", builtinMemberDeclare}, {"p:declareset", builtinMemberDeclareSet},
    {"p:resize", builtinMemberResize}, {"p:name", builtinMemberName},
    {"eval", builtinEval}, {"e:find", builtinEvalFind}, {"e:compile", builtinEvalCompile},
    {"e:merge", builtinEvalMerge}, {"e:link", builtinEvalLink}, {"e:clear", builtinEvalClear},
    {"ini:read", builtinIniRead}, {"ini:write", NOTHING},
    {"lopen", builtinLopen}, {"lprint", builtinLprint}, {"lwrite", builtinLwrite},
    {"lprintln", builtinLprintln}, {"lwriteln", builtinLwriteln},
    {"sequence", builtinSequence}, {"repeat", builtinRepeat}, {"resize", builtinResize},
    {"insert", builtinInsert}, {"feedin", builtinFeedin}, {"delete", builtinDelete},
    {"remove", builtinRemove}, {"include", builtinInclude}, {"excludef", builtinExcludef},
    {"exclude", builtinExclude}, {"pack", builtinPack}, {"unpack", builtinUnpack},
    {"sort", builtinSort}, {"isort", builtinIsort}, {"sum", builtinSum}, {"min", builtinMin},
    {"max", builtinMax}, {"minmax", builtinMinmax}, {"mul", builtinMul}, {"rand", builtinRand},
    {"polar", builtinPolar}, {"clip", builtinClip},
    {"or", builtinOr}, {"and", builtinAnd}, {"nand", builtinNand}, {"xor", builtinXor},
    {"shr", builtinShr}, {"shl", builtinShl}, {"nob", builtinNob},
    {"rands", builtinRands}, {"vectors", builtinVectors}, {"xform2", builtinXform2}, {"v:swap", builtinSwap},
    {"atom", builtinAtom}, {"string:make", builtinStringMake}, {"string:load", builtinStringLoad},
    {"string:form", builtinStringForm}, {"binary:load", builtinBinaryLoad},
    {"factory", builtinFactory}, {"own", builtinOwn}, {"q:queue", builtinQueue},
    {"q:unqueue", builtinUnqueue}, {"q:pause", builtinPause}, {"q:unpause", builtinUnpause},
    {"rendSetCoords", HOSTED}, {"rendSetPassParams", HOSTED}, {"rendSetPassColors", HOSTED},
    {"rendSetColor", HOSTED}, {"rendGetTexture", HOSTED}, {"rendClip", HOSTED},
    {"rendSetViewport", HOSTED}, {"rendSetShape", HOSTED}, {"rendFill", HOSTED},
    {"rendParticles", HOSTED}, {"rendLine", HOSTED}, {"rendLineFloat", HOSTED},
    {"rendLineWidth", HOSTED},
    {"dbg:breakpoint", builtinDbgBreakpoint}, {"dbg:logging", builtinDbgLogging},
};

const BuiltinRow builtinTable[kBuiltinTableCount + 1] = {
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
    {"vector", builtinVector}, {"vectorsPack", builtinVectorsPack}, {"vectorsPackSeg", builtinVectorsPackSeg},
    {"vectorsUnpack", builtinVectorsUnpack}, {"vectorsUnpackSeg", builtinVectorsUnpackSeg}, {"QuaternionFromAxis", builtinQuatFromAxis},
    {"QuaternionToAxis", builtinQuatToAxis}, {"QuaternionMul", builtinQuatMul}, {"QuaternionConj", builtinQuatConjugate},
    {"QuaternionXForm", builtinQuatXform}, {"pointInTriangle", builtinPointInTriangle}, {"lineClipBox2d", builtinLineClipBox},
    {"boxTestBox2d", builtinBoxTestBox}, {"shapeArea", builtinShapeArea}, {"shapeTriangulate", builtinShapeTriangulate},
    // 186-194
    {"kavoPostObject", HOSTED}, {"busySignal", HOSTED}, {"busySignalBlend", HOSTED},
    {"busySignalColor", HOSTED}, {"busySignalSetup", HOSTED}, {"mainExit", HOSTED},
    {"mainTitle", HOSTED}, {"loadFactories", HOSTED}, {"freeFactories", HOSTED},
    {nullptr, nullptr},
};

const BuiltinRename builtinRenames[kBuiltinRenameCount] = {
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

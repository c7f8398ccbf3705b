#pragma once
// The rows of the engine objects' messages (see core/diag_forms.h).
#include "core/diag_forms.h"

#define OBJECTS_MESSAGES(row)                                                                                          \
    row(tooManyJoints, "limits",                                                                                       \
        "{count} joints are more than a puppet holds ({most}); the puppet keeps {kept} (jointsInit)")                  \
    row(tooManyParts, "limits", "{count} parts are more than a sprite holds ({most}) (partsInit)")                     \
    row(textureRowMissing, "names",                                                                                    \
        "Texture row {row} names {texture}, a texture no loaded library holds (loadFactories)")

DIAG_TABLE(ObjectsMsg, objectsMessages, OBJECTS_MESSAGES)

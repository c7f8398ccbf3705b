/*
 * Lists the renderer's messages once, as a row macro that DIAG_TABLE turns into RenderMsg and
 * renderMessages.
 */
#pragma once
// The rows of the renderer's messages (see core/diag_forms.h).
#include "core/diag_forms.h"

// Braces in a text mark values filled in by name, so renaming one here means changing its users
// too.
#define RENDER_MESSAGES(row)                                                                                           \
    row(noTextureLibraryName, "files", "{name} is no texture library name ({builtin})")                                \
    row(damagedTmg, "files", "damaged tmg image ({builtin})")                                                          \
    row(notTga32, "files", "not an uncompressed true-colour TGA of 32 bits ({builtin})")                               \
    row(noFontOpens, "files", "no font {face} of height {height} can be opened (new:font)")

DIAG_TABLE(RenderMsg, renderMessages, RENDER_MESSAGES)

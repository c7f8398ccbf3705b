#pragma once
// The text and font built-ins around render/text.h and render/font.h.

// Adds the provider of the text and font built-ins and fills the render
// hook of the built-in font.
void textInstall();

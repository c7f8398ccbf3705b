#pragma once
// Texture libraries: one folder per library under the resource folder
// "Texture", holding "tmg" images (the engine's planar chunk-stream format)
// and uncompressed 32-bit TGA images with optional "txt" frame descriptors.
// A TGA without a "tmg" twin is converted on load and written as "tmg".
#include <cstdint>
#include <string>

#include "core/atoms.h"

struct Bitmap;
struct ChunkStream;

// The folder of a library; empty when the name could reach outside the
// "Texture" folder (a ".." part, a device, a leading separator). Sub-folders
// are allowed.
std::string textureLibraryFolder(Atom library);

void textureLoadLibrary(Atom library);
// Re-tags the texture named with the library and, with a format, writes it
// into the library's folder as name.format ("tga", else the "tmg" content).
// Names and formats that are not plain file names write nothing.
void textureSave(Atom library, Atom name, Atom format);

// The image values in table order to a writing stream that has had none yet.
bool tmgWrite(const Bitmap* bitmap, ChunkStream* stream);
// Replaces the bitmap by the stream's image; false, with no pixels, when the
// header is short or its sizes are refused. Frame fields that disagree with
// the sizes are recomputed from a clamped shift and row count.
bool tmgRead(ChunkStream* stream, Bitmap* bitmap);
// A TGA file's bytes into the bitmap; false, with no pixels, when the header
// is refused. Rows a short file leaves out stay zero.
bool tgaDecode(const uint8_t* bytes, int64_t count, Bitmap* bitmap);
// The TGA file of a bitmap; empty when a side does not fit 15 bits.
std::string tgaEncode(const Bitmap* bitmap);
bool tgaRead(Bitmap* bitmap, const char* path);
bool tgaWrite(const char* path, const Bitmap* bitmap);
// The frame grid of a descriptor text: shift and rows, then optionally the
// cell width and height; empty text or a single word leaves no grid.
void frameDescriptorApply(Bitmap* bitmap, const char* text);

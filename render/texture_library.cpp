/*
 * Moves textures between library folders and the texture list in two formats: tmg, a chunk stream
 * of eleven integers and four channel planes, and uncompressed 32-bit TGA. Loading lists a folder
 * and reads its tmg images first; each TGA without a tmg of its name is then decoded, given the
 * frame grid of the text file beside it and written out as a tmg for later loads. Bitmaps travel
 * by plain struct copy, so a pixel block must have one owner at a time, and textureAdopt ends the
 * path by giving it to a listed texture. Saving finds a texture by name and writes the chosen
 * format.
 */
#include "render/texture_library.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/shared_string.h"
#include "data/chunk_stream.h"
#include "data/data_messages.h"
#include "data/path.h"
#include "data/resource_diagnostics.h"
#include "data/save_folders.h"
#include "data/vfs.h"
#include "render/render_messages.h"
#include "render/texture.h"

namespace {

constexpr int32_t kTmgChunkSize = 8192;
constexpr size_t kTmgPlanePiece = 65536;  // bytes of a plane read at a time
constexpr int32_t kTgaHeaderSize = 18;

// Atom 0 becomes the empty string, which the folder functions take as "no library".
std::string atomText(Atom a) { return a ? atomName(a) : ""; }

// A library name may hold sub-folders, but no part may be "..", empty or
// carry a device; names and formats are single plain names.
bool libraryNameSafe(const std::string& name) {
    // An empty name passes because it stands for no library, whose images lie in the texture
    // folder itself.
    if (name.empty()) return true;
    size_t start = 0;
    // The test is <= so that a trailing slash is caught: in "ui/" the first part ends at 2, start
    // becomes 3, which equals the size, and the empty last part is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (!pathIsPlainName(part.c_str())) return false;
        start = end + 1;
    }
    return true;
}

// Both sides are widened before multiplying, so the product does not overflow 32 bits.
size_t pixelCount(const Bitmap* b) { return size_t(b->width) * size_t(b->height); }

// A fresh bitmap of the size with zeroed pixels, or false when refused.
bool bitmapFresh(Bitmap* b, int32_t width, int32_t height) {
    // The old block is freed first. A caller whose Bitmap is a copy of another must therefore null
    // its pixel pointer before the call.
    bitmapFreePixels(b);
    return width > 0 && height > 0 && bitmapAlloc(b, width, height);
}

// A grid a file asks for: more rows than the image has would make frames of
// no height, so the rows stop at the height.
void frameGridFromFile(Bitmap* b, int32_t shift, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    // For an image 16 high, a request for 64 rows becomes 16 rows of height 1.
    bitmapSetFrameGrid(b, shift, rows > b->height ? b->height : rows, cellWidth, cellHeight);
}

// Frame fields a file gives must agree with the sizes; otherwise the grid
// is rebuilt from the shift and rows, clamped.
void frameGridCheck(Bitmap* b) {
    if (b->frameTotal == 0) return;
    int32_t shift = b->frameShift, rows = b->frameRows;
    // The range tests on shift and rows come first because the later terms shift by one and divide
    // by the other. A 256 x 128 image with shift 2 and 2 rows passes with frames of 64 x 64, a
    // total of 8 and a mask of 3.
    bool consistent = shift >= 0 && shift <= 30 && rows >= 1 && (b->width >> shift) >= 1 &&
                      b->height / rows >= 1 && int64_t(rows) << shift == b->frameTotal &&
                      b->frameWidth == (b->width >> shift) && b->frameHeight == b->height / rows &&
                      b->frameColumnMask == (1 << shift) - 1;
    if (!consistent) frameGridFromFile(b, shift, rows, b->cellWidth, b->cellHeight);
}

}  // namespace

// Returns an empty string for a refused name. The texture folder itself may be empty too, so
// callers treat an empty result as a refusal only when a library was given.
std::string textureLibraryFolder(Atom library) {
    std::string name = atomText(library);
    if (!libraryNameSafe(name)) return "";
    SharedString dir = resourceTextureDir();
    std::string folder = stringChars(dir);
    // Released only now, after its characters have been copied into folder.
    arrayRelease(dir);
    if (name.empty()) return folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + name;
}

// ---- tmg ----

bool tmgWrite(const Bitmap* b, ChunkStream* stream) {
    for (const char* option : {"rle", "huffman", "char"}) streamSetOption(stream, atomIntern(option));
    streamSetChunkSize(stream, kTmgChunkSize);
    // tmgRead takes these by position, so the order is part of the format. The power-of-two fields
    // are not stored, since they follow from the size.
    const int32_t header[11] = {b->width,      b->height,     b->frameTotal, b->frameWidth,
                                b->frameHeight, b->cellWidth, b->cellHeight, b->frameShift,
                                b->frameColumnMask, b->frameRows, int32_t(b->keyColour)};
    for (int32_t v : header) {
        if (!streamWriteInts(stream, &v, 1)) return false;
    }
    size_t n = b->pixels ? pixelCount(b) : 0;
    // streamWrite takes a 32-bit count. The header is already written at this point, so a caller
    // must discard the stream on false.
    if (n > size_t(INT32_MAX)) return false;
    std::vector<uint8_t> plane(n);
    // One plane per channel, the top byte last: the pixel 0xAABBCCDD puts BB, CC, DD and AA into
    // the four planes. tmgRead lists the same shifts and must keep the same order.
    for (int shift : {16, 8, 0, 24}) {
        for (int32_t y = 0; y < b->height && n; y++) {
            const uint32_t* row = b->pixels + size_t(y) * size_t(b->width);
            uint8_t* out = plane.data() + size_t(y) * size_t(b->width);
            for (int32_t x = 0; x < b->width; x++) out[x] = uint8_t(row[x] >> shift);
        }
        if (!streamWrite(stream, streamTypeChar, plane.data(), int32_t(n))) return false;
    }
    return true;
}

// A short header or a refused size returns false and leaves b without pixels. Planes that end
// early still return true, with a zeroed image of the stated size.
bool tmgRead(ChunkStream* stream, Bitmap* b) {
    bitmapFreePixels(b);
    int32_t h[11];
    for (int32_t& v : h) {
        if (!streamReadInts(stream, &v, 1)) return false;
    }
    // The image is built in a local copy, and b takes it over only at the end. The pointer is
    // nulled so that bitmapFresh does not free a block through the copy.
    Bitmap read = *b;
    read.pixels = nullptr;
    if (!bitmapFresh(&read, h[0], h[1])) return false;
    read.frameTotal = h[2], read.frameWidth = h[3], read.frameHeight = h[4];
    read.cellWidth = h[5], read.cellHeight = h[6];
    read.frameShift = h[7], read.frameColumnMask = h[8], read.frameRows = h[9];
    read.keyColour = uint32_t(h[10]);
    // Runs after the size is set, since the grid fields from the file are judged against it.
    frameGridCheck(&read);
    // The planes go into the pixels piece by piece, so the image is held
    // once; the first plane stores, the others add their channel.
    size_t n = pixelCount(&read);
    // bitmapFresh has refused sizes below 1, so the piece holds at least one byte and the loop
    // advances. 100000 pixels are read as pieces of 65536 and 34464.
    std::vector<uint8_t> piece(n < kTmgPlanePiece ? n : kTmgPlanePiece);
    bool whole = true;
    const int shifts[4] = {16, 8, 0, 24};
    for (int p = 0; p < 4 && whole; p++) {
        for (size_t at = 0; at < n && whole; at += piece.size()) {
            size_t count = n - at < piece.size() ? n - at : piece.size();
            whole = streamRead(stream, streamTypeChar, piece.data(), int32_t(count));
            uint32_t* out = read.pixels + at;
            if (whole && p == 0)
                for (size_t i = 0; i < count; i++) out[i] = uint32_t(piece[i]) << shifts[p];
            else if (whole)
                for (size_t i = 0; i < count; i++) out[i] |= uint32_t(piece[i]) << shifts[p];
        }
    }
    // Planes that end early leave the pixels as the fresh block had them.
    if (!whole) memset(read.pixels, 0, n * 4);
    bitmapSetPowerOfTwo(&read);
    *b = read;
    return true;
}

// ---- TGA ----

static int32_t readU16(const uint8_t* p) { return int32_t(p[0] | p[1] << 8); }

bool tgaDecode(const uint8_t* bytes, int64_t count, Bitmap* b) {
    bitmapFreePixels(b);
    b->powerOfTwo = 0;
    if (count < kTgaHeaderSize) return false;
    int32_t idLength = bytes[0];
    int32_t colourMapType = bytes[1];
    // The signed 16-bit cast turns sides from 32768 up into negative numbers, which the next test
    // refuses.
    int32_t width = int16_t(readU16(bytes + 12));
    int32_t height = int16_t(readU16(bytes + 14));
    // Type 2 is uncompressed true colour. Depths under 32 bits are refused because the copy below
    // takes four bytes for each pixel; a zero side is left for bitmapFresh to refuse.
    if (bytes[2] != 2 || colourMapType != 0 || bytes[16] < 32 || width < 0 || height < 0) return false;
    Bitmap read = *b;
    read.pixels = nullptr;
    if (!bitmapFresh(&read, width, height)) return false;
    read.frameTotal = 0, read.frameShift = 0, read.frameColumnMask = 0, read.frameRows = 1;
    read.frameWidth = width, read.frameHeight = height;
    // The pixels follow the image identification field.
    int64_t at = kTgaHeaderSize + idLength;
    size_t rowBytes = size_t(width) * 4;
    // The file's first row is the bottom one: with height 4, i = 1 fills row 3 and i = 4 fills row
    // 0.
    for (int32_t i = 1; i <= height; i++) {
        // A file cut short ends the copy at the last whole row, and the rows above stay zero.
        if (at + int64_t(rowBytes) > count) break;
        memcpy(read.pixels + size_t(height - i) * size_t(width), bytes + at, rowBytes);
        at += int64_t(rowBytes);
    }
    // The top left pixel sets the key colour. Its row is the last one in the file, so this must
    // wait until the copy is done.
    read.keyColour = read.pixels[0];
    bitmapSetPowerOfTwo(&read);
    *b = read;
    return true;
}

std::string tgaEncode(const Bitmap* b) {
    // Sides above 32767 are refused because tgaDecode would read them back as negative. The empty
    // string is the failure result that tgaWrite tests.
    if (!b->pixels || b->width > 32767 || b->height > 32767 || b->width < 0 || b->height < 0) return "";
    std::string out(kTgaHeaderSize, '\0');
    out[2] = 2;
    // Sizes are stored low byte first: 640 is 0x280 and becomes 0x80, 0x02.
    out[12] = char(b->width & 0xff), out[13] = char(b->width >> 8);
    out[14] = char(b->height & 0xff), out[15] = char(b->height >> 8);
    out[16] = 32;
    size_t rowBytes = size_t(b->width) * 4;
    out.reserve(out.size() + rowBytes * size_t(b->height));
    for (int32_t i = 1; i <= b->height; i++) {
        const uint32_t* row = b->pixels + size_t(b->height - i) * size_t(b->width);
        for (int32_t x = 0; x < b->width; x++) {
            uint32_t c = row[x];
            // Bytes are taken out by shifts, lowest first, so the file order does not depend on
            // the machine.
            const char px[4] = {char(c & 0xff), char(c >> 8 & 0xff), char(c >> 16 & 0xff), char(c >> 24)};
            out.append(px, 4);
        }
    }
    return out;
}

bool tgaRead(Bitmap* b, const char* path) {
    VfsFile* file = vfsOpenFile(nullptr, path);
    SharedString bytes = file ? vfsReadAll(file) : SharedString{};
    if (file) vfsReleaseFile(file);
    // The size counts a closing zero byte, which is not part of the image, hence size - 1.
    bool ok = bytes.size > 0 && tgaDecode(reinterpret_cast<const uint8_t*>(bytes.text), bytes.size - 1, b);
    // With nothing read, tgaDecode has not run, so the old pixels are dropped here and b is empty
    // as after a failed decode.
    if (bytes.size == 0) bitmapFreePixels(b);
    arrayRelease(bytes);
    return ok;
}

bool tgaWrite(const char* path, const Bitmap* b) {
    // Encoding comes before the file is opened, so an image that cannot be encoded leaves an
    // existing file alone.
    std::string bytes = tgaEncode(b);
    if (bytes.empty()) return false;
    VfsFile* file = vfsOpenFile(nullptr, path);
    if (!file) return false;
    bool ok = vfsFileReplace(file, bytes.data(), int64_t(bytes.size()));
    vfsReleaseFile(file);
    return ok;
}

// ---- frame descriptors ----

void frameDescriptorApply(Bitmap* b, const char* text) {
    // The defaults stand when the text is null, empty or has fewer than two words: no grid, and a
    // frame size equal to the image.
    b->frameHeight = b->height, b->frameTotal = 0, b->frameWidth = b->width;
    b->frameShift = 0, b->frameColumnMask = 0, b->frameRows = 1;
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text ? text : ""; *p; p++) {
        if (charIsBlank(*p)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(word);
    if (words.size() < 2) return;
    // Rows below 1 or past the height and shifts past the width are clamped.
    frameGridFromFile(b, atoi(words[0].c_str()), atoi(words[1].c_str()), 0, 0);
    // The cell needs both numbers; a third word alone is ignored.
    if (words.size() >= 4) {
        b->cellWidth = atoi(words[2].c_str());
        b->cellHeight = atoi(words[3].c_str());
    }
}

// ---- libraries ----

namespace {

struct ListedImage {
    std::string base;
    Atom name;
};

// The file's base name and whether its extension is the one given, exactly.
bool imageName(const char* entry, const char* extension, std::string* base) {
    // The last dot decides, so "a.b.tga" has the base "a.b".
    const char* dot = strrchr(entry, '.');
    if (!dot || strcmp(dot + 1, extension) != 0) return false;
    *base = std::string(entry, size_t(dot - entry));
    return true;
}

// The bitmap becomes a texture of the library at the head of the list.
void textureAdopt(Bitmap* bitmap, const std::string& base, Atom library) {
    // The 1 x 1 texture is made only to get a record with a handle on the list; its pixel is freed
    // and the loaded bitmap put in its place.
    Texture* t = textureCreate(1, 1, atomIntern(base.c_str()), nullptr);
    if (!t) {
        bitmapFreePixels(bitmap);
        return;
    }
    bitmapFreePixels(&t->bitmap);
    t->bitmap = *bitmap;
    t->library = library;
    // The source forgets the block the texture now owns; otherwise the next read into it would
    // free the texture's pixels. The failure path empties it too, so the caller can reuse it
    // either way.
    bitmapInit(bitmap);
}

}  // namespace

constexpr const char* kLoadBuiltin = "rendLoadTextureLibrary";

void textureLoadLibrary(Atom library) {
    std::string folder = textureLibraryFolder(library);
    if (folder.empty() && library) {
        diagWarning(nullptr, 0, RenderMsg::noTextureLibraryName, atomName(library), kLoadBuiltin);
        return;
    }
    VfsDir* dir = vfsOpenDir(nullptr, (folder + "/").c_str());
    bool listed = dir && vfsDirList(dir);
    if (!listed) resourceReportMissing(folder.c_str(), DataMsg::noSuchFolder, kLoadBuiltin);
    // A folder that opens but cannot be listed goes on with empty lists, so that the directory is
    // still released below.
    if (!dir) return;
    std::vector<ListedImage> tgas, tmgs;
    if (listed) {
        for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) {
            const char* entry = vfsDirEntryName(dir, i);
            std::string base;
            if (imageName(entry, "tga", &base)) tgas.push_back({base, 0});
            if (imageName(entry, "tmg", &base)) tmgs.push_back({base, 0});
        }
    }
    vfsReleaseDir(dir);
    Bitmap bitmap;
    bitmapInit(&bitmap);
    for (const ListedImage& tmg : tmgs) {
        for (size_t k = 0; k < tgas.size(); k++) {
            if (tgas[k].base != tmg.base) continue;
            // This changes the order: dropping b from a, b, c, d leaves a, d, c. Textures adopted
            // later stand nearer the head of the list.
            tgas[k] = tgas.back();  // the last name takes its place
            tgas.pop_back();
            break;
        }
        std::string path = folder + "/" + tmg.base + ".tmg";
        ChunkStream* stream = streamOpenPath(path.c_str());
        if (stream && tmgRead(stream, &bitmap) && bitmap.pixels) textureAdopt(&bitmap, tmg.base, library);
        else resourceReport(path.c_str(), diagText(RenderMsg::damagedTmg, kLoadBuiltin));
        // Reached on success and failure alike, also with a null stream when the file did not
        // open.
        streamClose(stream);
    }
    for (const ListedImage& tga : tgas) {
        std::string stem = folder + "/" + tga.base;
        if (!tgaRead(&bitmap, (stem + ".tga").c_str()) || !bitmap.pixels) {
            resourceReport((stem + ".tga").c_str(), diagText(RenderMsg::notTga32, kLoadBuiltin));
            continue;
        }
        SharedString descriptor = readWholeFile((stem + ".txt").c_str());
        frameDescriptorApply(&bitmap, stringChars(descriptor));
        arrayRelease(descriptor);
        // The tmg must be written before the adoption, which empties the bitmap. If it cannot be
        // created or written, the texture is still loaded.
        if (ChunkStream* out = streamCreate((stem + ".tmg").c_str())) {
            if (tmgWrite(&bitmap, out)) {
                streamFlushClose(out);
            } else {
                streamClose(out);
            }
        }
        textureAdopt(&bitmap, tga.base, library);
    }
    // Frees pixels that a failed last read may have left; after an adoption there is nothing to
    // free.
    bitmapFreePixels(&bitmap);
}

void textureSave(Atom library, Atom name, Atom format) {
    Texture* t = textureFindByName(name);
    if (!t) return;
    // The library is set before the format is looked at, so a call without a format just assigns
    // the texture to the library and writes nothing.
    t->library = library;
    if (!format) return;
    std::string folder = textureLibraryFolder(library);
    std::string nameText = atomText(t->name), formatText = atomText(format);
    if ((folder.empty() && library) || !pathIsPlainName(nameText.c_str()) || !pathIsPlainName(formatText.c_str()))
        return;
    std::string path = folder + "/" + nameText + "." + formatText;
    // Any format name other than "tga" gets tmg data, with the name given as the file's extension.
    if (formatText == "tga") {
        tgaWrite(path.c_str(), &t->bitmap);
        return;
    }
    ChunkStream* out = streamCreate(path.c_str());
    if (!out) return;
    if (tmgWrite(&t->bitmap, out)) {
        streamFlushClose(out);
    } else {
        streamClose(out);
    }
}

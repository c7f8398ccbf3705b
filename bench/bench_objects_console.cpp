// Drawing consoles and text over a 640 x 480 frame: a full 80 x 30 console in
// one colour, with a colour change every eight cells, and in fast render;
// text lines and a wrapped paragraph in the built-in font.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/atoms.h"
#include "objects/text_console.h"
#include "render/brush.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/text.h"
#include "render/texture.h"

namespace {

// Points the screen target at a block of memory, prepares a console or a string once, and then
// times only the redrawing. Each benchmark creates its Frame first, because the constructor sets
// the target, starts the renderer and creates the built-in font that the text benchmarks look up
// by name. The Frame must outlive the drawing, since the target points into its pixels. Consoles
// are reached through a global list, so filledConsole hides those already there before it adds its
// own.
struct Frame {
    std::vector<uint32_t> pixels;
    Frame() : pixels(640 * 480, 0) {
        renderGlobals.screenTarget = {pixels.data(), 640 * 4, 640, 480};
        renderStartup();
        systemFontCreate();
    }
    ~Frame() {
        renderShutdown();
        textStateFree();
    }
};

TextConsole* filledConsole(int32_t colourRun, bool fast) {
    for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
    TextConsole* console = createConsole(atomIntern("bench"), 80, 30);
    console->width = 640;
    console->height = 480;
    console->fastRender = fast;
    std::string line(80, 'x');
    // The 80 columns run from '!' to 'p', so no cell is blank.
    for (int32_t i = 0; i < 80; ++i) line[size_t(i)] = char('!' + i % 90);
    for (int32_t row = 0; row < 30; ++row) {
        // colourRun must divide 80, or the last print of a row would read past the line. Runs of 8
        // give colours 0 to 9 across a row; a run of 80 leaves every row in colour 0.
        for (int32_t column = 0; column < 80; column += colourRun) {
            console->currentColour = (column / colourRun) & 15;
            consolePrint(console, line.data() + column, colourRun);
        }
        consolePrint(console, "\n", 1);
    }
    return console;
}

void consoleFrame(benchmark::State& state, int32_t colourRun, bool fast) {
    Frame frame;
    filledConsole(colourRun, fast);
    for (auto _ : state) {
        drawConsoles();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 80 * 30);
}

void BM_ConsoleOneColour(benchmark::State& state) { consoleFrame(state, 80, false); }
void BM_ConsoleColourEvery8(benchmark::State& state) { consoleFrame(state, 8, false); }
void BM_ConsoleFastRender(benchmark::State& state) { consoleFrame(state, 80, true); }
BENCHMARK(BM_ConsoleOneColour);
BENCHMARK(BM_ConsoleColourEvery8);
BENCHMARK(BM_ConsoleFastRender);

void BM_TextLineBuiltInFont(benchmark::State& state) {
    Frame frame;
    brushSetTexture(textureFindByName(atomIntern("SYSTEM_FONT")));
    textSetAlignment(atomIntern("top"));
    const std::string text(64, 'M');
    for (auto _ : state) {
        // Rows from 0 to 464 in steps of 16 make 30 lines, the number used in the item count.
        for (int32_t y = 0; y < 480; y += 16)
            benchmark::DoNotOptimize(textDraw(reinterpret_cast<const uint8_t*>(text.data()), 64, 64, y));
    }
    state.SetItemsProcessed(state.iterations() * 64 * 30);
}
BENCHMARK(BM_TextLineBuiltInFont);

void BM_TextRectParagraph(benchmark::State& state) {
    Frame frame;
    brushSetTexture(textureFindByName(atomIntern("SYSTEM_FONT")));
    std::string text;
    while (text.size() < 2000) text += "lorem ipsum dolor sit amet, consectetur adipiscing elit ";
    for (auto _ : state) {
        // textRect receives the address of count, so it is set afresh for each call.
        int32_t count = int32_t(text.size());
        benchmark::DoNotOptimize(textRect(0, 0, 640, 480, reinterpret_cast<const uint8_t*>(text.data()), &count));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_TextRectParagraph);

}  // namespace

// Templates read from the fixture game's Texture, Brush, FX and Sprite
// clusters, the sprites and emitters made from them, the texture halving
// and copy, the factory handles, and what the templates own.
#include <gtest/gtest.h>

#include <vector>

#include "class_call_support.h"
#include "../render/render_test_support.h"
#include "core/object_table.h"
#include "data/database.h"
#include "data/game_config.h"
#include "objects/factories.h"
#include "objects/factory_handles.h"
#include "objects/fx.h"
#include "objects/layer.h"
#include "objects/sprite.h"
#include "render/brush.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/temporaries.h"
#include "tests/data/game_test_support.h"
#include "tests/objects/objects_install_support.h"

namespace {

using gametest::A;

struct Factories : renderTest::RenderFixture {
    gametest::GameFolder* game = nullptr;
    Texture* source = nullptr;
    void SetUp() override {
        RenderFixture::SetUp();
        objectstest::install();
        factorySettings = FactorySettings{};
        game = new gametest::GameFolder("factories");
        databaseStartup(A("factories"));
        databaseSetup();
        // The Source of the texture rows: 8 x 4 in four frames of 4 x 2.
        source = textureCreate(4, 8, A("heroimg"), nullptr);
        bitmapSetFrameGrid(&source->bitmap, 1, 2, 0, 0);
        for (int32_t i = 0; i < 32; i++) source->bitmap.pixels[i] = uint32_t(i) * 0x01020304u;
    }
    void TearDown() override {
        layersFreeAll();
        factoriesFree();
        textureFreeAll();
        delete game;
        RenderFixture::TearDown();
    }
};

CallRecord callMethod(void* object, const char* name, std::initializer_list<Value> args = {},
                      int32_t kind = kindFactoryHandle) {
    return classtest::call(object, kind, name, args);
}
uint32_t handleResult(const CallRecord& r) { return r.result ? *static_cast<uint32_t*>(r.result) : 0; }

TEST_F(Factories, SettingsAndEffectRows) {
    Brush* saved = brushCurrent();
    int32_t defaultRenderer = defaultBrush.root.renderer;
    factoriesLoad();
    EXPECT_FLOAT_EQ(factorySettings.spriteScaleX, 2.0f);
    EXPECT_FLOAT_EQ(factorySettings.spriteScaleY, 0.5f);
    EXPECT_FLOAT_EQ(factorySettings.particleIntensity, 2.0f);
    EXPECT_FLOAT_EQ(factorySettings.particleDensity, 3.0f);

    // The brush row sets its own brush; the render state keeps its brush.
    Brush* glow = brushTemplateBrush(brushTemplateFind(A("glow")));
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(objectTablePinned(glow->handle));
    EXPECT_EQ(glow->root.renderer, 4);  // "texture"
    EXPECT_EQ(glow->root.blend, 2);     // "add"
    EXPECT_EQ(brushCurrent(), saved);
    EXPECT_EQ(defaultBrush.root.renderer, defaultRenderer);

    FxEmitter fresh;
    fxInit(&fresh);
    struct Row {
        const char* name;
        float pRate, redMin, redMax, lifeMax, axisXx;
        bool brush;
    };
    // Colours doubled and capped, rates tripled, a parent copied first, and
    // a row naming itself as parent left with the defaults.
    const Row rows[] = {
        {"base", 30.0f, 200.0f, 255.0f, fresh.lifeMax, fresh.axisXx, true},
        {"child", 15.0f, 200.0f, 255.0f, fresh.lifeMax, 3.0f, true},
        {"loop", fresh.pRate, fresh.redMin, fresh.redMax, 2.0f, fresh.axisXx, false},
    };
    for (const Row& row : rows) {
        FxTemplate* t = fxTemplateFind(A(row.name));
        ASSERT_NE(t, nullptr) << row.name;
        FxEmitter* e = fxTemplateEmitter(t);
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(e->classAtom, A("spark")) << row.name;
        EXPECT_FLOAT_EQ(e->pRate, row.pRate) << row.name;
        EXPECT_FLOAT_EQ(e->redMin, row.redMin) << row.name;
        EXPECT_FLOAT_EQ(e->redMax, row.redMax) << row.name;
        EXPECT_FLOAT_EQ(e->lifeMax, row.lifeMax) << row.name;
        EXPECT_FLOAT_EQ(e->axisXx, row.axisXx) << row.name;
        EXPECT_EQ(e->brush, row.brush ? glow->handle : 0u) << row.name;
    }
}

TEST_F(Factories, SpritesFromTemplates) {
    factoriesLoad();
    PieceTemplate* body = pieceTemplateFind(A("body"));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->fxCount, 3);
    EXPECT_EQ(body->fx[0], fxTemplateFind(A("child")));
    EXPECT_EQ(body->fx[1], nullptr);
    EXPECT_EQ(body->fx[2], fxTemplateFind(A("base")));

    SpriteTemplate* hero = spriteTemplateFind(A("hero"));
    ASSERT_NE(hero, nullptr);
    Sprite* s = spriteFromTemplate(hero);
    ASSERT_NE(s, nullptr);
    spriteApplyTemplate(hero, s);
    ASSERT_EQ(s->partCount, 3);
    const SpritePart& p = s->parts[0];
    Texture* heroTexture = textureTemplateTexture(textureTemplateFind(A("hero")));
    EXPECT_EQ(heroTexture, source);
    EXPECT_EQ(p.texture, source->handle);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 1);
    EXPECT_EQ(p.hotspotX, 2);
    EXPECT_EQ(p.hotspotY, 1);
    EXPECT_EQ(p.windowRight, 4);
    EXPECT_EQ(p.windowBottom, 2);
    EXPECT_EQ(p.drawOffsetX, -2);
    EXPECT_EQ(p.drawOffsetY, -1);
    EXPECT_EQ(p.colliderX0, -4);
    EXPECT_EQ(p.colliderY0, -2);
    EXPECT_EQ(p.colliderX1, 4);
    EXPECT_EQ(p.colliderY1, 2);
    EXPECT_EQ(p.brush, brushTemplateBrush(brushTemplateFind(A("glow")))->handle);
    EXPECT_EQ(p.frame, 2);
    EXPECT_EQ(p.endFrame, 3);
    EXPECT_EQ(p.direction, 1);

    // One emitter per found effect, in the piece's order. Emitters and
    // effect entries pair by position, so the empty second entry leaves the
    // second emitter with its defaults, and only the first gets the plane.
    FxEmitter fresh;
    fxInit(&fresh);
    std::vector<float> rates, axes;
    for (FxEmitter* e = p.fx; e; e = e->next) {
        EXPECT_EQ(e->sprite, s);
        rates.push_back(e->pRate);
        axes.insert(axes.end(), {e->axisXx, e->axisXy, e->axisYx, e->axisYy});
    }
    EXPECT_EQ(rates, (std::vector<float>{15.0f, fresh.pRate}));
    EXPECT_EQ(axes, (std::vector<float>{4, 1, 4, 1, fresh.axisXx, fresh.axisXy, fresh.axisYx, fresh.axisYy}));
    EXPECT_EQ(s->parts[1].fx, nullptr);
    EXPECT_EQ(s->parts[1].texture, 0u);
    EXPECT_EQ(s->parts[2].x, 10);
    EXPECT_EQ(s->parts[2].y, 3);
    objectDestroyByKind(s->handle);
}

TEST_F(Factories, HalvingAveragesAndCloneCopies) {
    Texture* t = textureCreate(3, 5, A("odd"), nullptr);
    const uint32_t in[] = {0x00000000, 0xFF0000FF, 0x10203040, 9, 9,  //
                           0x01010101, 0xFFFFFFFF, 0x10203040, 9, 9,  //
                           7, 7, 7, 7, 7};
    for (int32_t i = 0; i < 15; i++) t->bitmap.pixels[i] = in[i];
    Texture* half = textureHalve(t);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->bitmap.width, 2);
    EXPECT_EQ(half->bitmap.height, 1);
    EXPECT_EQ(half->name, 0);
    // Per channel (a + b + c + d + 2) / 4.
    EXPECT_EQ(half->bitmap.pixels[0], 0x80404080u);
    EXPECT_EQ(half->bitmap.pixels[1], 0x08101825u);
    EXPECT_EQ(textureHalve(half), nullptr);  // a half height below 1

    // The copy is exact and keeps the frame layout; the render target and
    // brush are not touched.
    Brush* brush = brushCurrent();
    Texture* copy = textureClone(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(brushCurrent(), brush);
    EXPECT_EQ(renderState.targetTexture, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(copy->bitmap.pixels, copy->bitmap.pixels + 32),
              std::vector<uint32_t>(source->bitmap.pixels, source->bitmap.pixels + 32));
    EXPECT_EQ(copy->bitmap.frameTotal, 4);
    EXPECT_EQ(copy->bitmap.frameWidth, 4);

    // Downscale with Clone: halved once from a copy; the source stays.
    factoriesLoad();
    Texture* small = textureTemplateTexture(textureTemplateFind(A("small")));
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, source);
    EXPECT_EQ(small->bitmap.width, 4);
    EXPECT_EQ(small->bitmap.frameWidth, 2);
    EXPECT_EQ(textureTemplateTexture(textureTemplateFind(A("gone"))), nullptr);
    // The texture's link is its earliest template; its data slot stays free.
    EXPECT_EQ(textureTemplateOf(source->handle), textureTemplateFind(A("hero")));
    EXPECT_EQ(source->data, 0u);
}

// Downscale and the TextureShift setting add up past the integer range:
// the texture is halved away, the templates stay.
TEST_F(Factories, AShiftPastTheIntegerRangeLeavesNoTexture) {
    factorySettings.textureShift = 2147483647;
    factoriesLoad();
    for (const char* name : {"hero", "small", "copy"}) {
        TextureTemplate* t = textureTemplateFind(A(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(textureTemplateTexture(t), nullptr) << name;
    }
}

TEST_F(Factories, HandlesAndOwnedObjects) {
    factoriesLoad();
    FactoryHandle* h = factoryHandleFind(factoryKindFx, A("child"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(factoryHandleFind(factoryKindFx, A("child")), h);
    EXPECT_EQ(scriptHooks.factoryHandleFind(factoryKindFx, A("child")), h->handle);
    EXPECT_EQ(factoryHandleFind(3, A("child")), nullptr);
    EXPECT_EQ(factoryHandleFind(factoryKindSprite, A("nothing")), nullptr);
    EXPECT_EQ(objectKindOf(h), int32_t(kindFactoryHandle));
    Value name = engineObjectQuery(h->handle, engineQueryName);
    ASSERT_NE(name.payload, nullptr);
    EXPECT_EQ(*static_cast<Atom*>(name.payload), A("child"));

    // "new" copies parameters and axis, "factory:fx" only the parameters.
    FxEmitter* own = fxTemplateEmitter(fxTemplateFind(A("child")));
    FxEmitter* made = fxFromHandle(handleResult(callMethod(h, "new")));
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->pRate, 15.0f);
    EXPECT_FLOAT_EQ(made->axisXx, 3.0f);
    CallRecord r{};
    SharedArray<Value>* a = tempValueArray(1);
    a->data[0] = tempAtom(A("child"));
    r.args = *a;
    scriptProviderBuiltin("factory:fx")(&r);
    FxEmitter* shortcut = fxFromHandle(handleResult(r));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_FLOAT_EQ(shortcut->pRate, 15.0f);
    EXPECT_FLOAT_EQ(shortcut->axisXx, 1.0f);

    // What "get" hands out stays through "free"; what "new" made goes.
    uint32_t got = handleResult(callMethod(h, "get"));
    EXPECT_EQ(got, own->handle);
    Brush* glow = brushTemplateBrush(brushTemplateFind(A("glow")));
    Texture* small = textureTemplateTexture(textureTemplateFind(A("small")));
    uint32_t glowHandle = glow->handle, smallHandle = small->handle;
    objectDestroyByKind(got);
    objectDestroyByKind(glowHandle);
    objectDestroyByKind(smallHandle);
    EXPECT_EQ(fxFromHandle(got), own);
    EXPECT_EQ(brushFromHandle(glowHandle), glow);
    EXPECT_EQ(small->bitmap.width, 4);
    uint32_t madeHandle = made->handle;
    objectDestroyByKind(madeHandle);
    EXPECT_EQ(fxFromHandle(madeHandle), nullptr);

    // Freed with the templates: handles and owned objects read none; the
    // textures stay on the texture list.
    uint32_t handle = h->handle;
    factoriesFree();
    EXPECT_EQ(engineObjectGet(handle), nullptr);
    EXPECT_EQ(fxFromHandle(got), nullptr);
    EXPECT_EQ(brushFromHandle(glowHandle), nullptr);
    EXPECT_EQ(textureFromHandle(smallHandle), small);
    EXPECT_EQ(textureTemplateOf(source->handle), nullptr);
    EXPECT_EQ(scriptHooks.factoryHandleFind(factoryKindFx, A("child")), 0u);
    objectDestroyByKind(shortcut->handle);
}

// A template's emitter put into a sprite's part (as partSetFX does with
// what "get" hands out) outlives every way of destroying the part.
TEST_F(Factories, DestroyingASpriteLeavesTheTemplateEmitterItHolds) {
    factoriesLoad();
    FxTemplate* base = fxTemplateFind(A("base"));
    FxTemplate* child = fxTemplateFind(A("child"));
    FxEmitter* own = fxTemplateEmitter(base);
    FxEmitter* childOwn = fxTemplateEmitter(child);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(childOwn, nullptr);
    EXPECT_TRUE(objectTablePinned(own->handle));
    FactoryHandle* h = factoryHandleFind(factoryKindFx, A("base"));
    FactoryHandle* hc = factoryHandleFind(factoryKindFx, A("child"));
    const struct {
        const char* path;
        bool fromTemplate;
        void (*destroy)(Sprite*, Layer*);
    } cases[] = {
        {"free", false, [](Sprite* s, Layer*) { objectDestroyByKind(s->handle); }},
        {"free of a template's sprite", true, [](Sprite* s, Layer*) { objectDestroyByKind(s->handle); }},
        {"partsInit", false, [](Sprite* s, Layer*) { spritePartsAlloc(s, 1); }},
        {"layer clear", true, [](Sprite*, Layer* l) { layerClearSprites(l, true); }},
    };
    for (const auto& c : cases) {
        Layer* layer = layerCreate(0);
        Sprite* holder = c.fromTemplate ? spriteFromTemplate(spriteTemplateFind(A("hero"))) : spriteCreate(0);
        ASSERT_NE(holder, nullptr);
        if (c.fromTemplate) spriteApplyTemplate(spriteTemplateFind(A("hero")), holder);
        else spritePartsAlloc(holder, 2);
        uint32_t holderHandle = holder->handle;
        spriteLayerAppend(holder, layer);
        // holder.partSetFX(1, factory('fx', name).get()) for both templates.
        for (FactoryHandle* t : {hc, h}) {
            Value got = tempInstance();
            *valueHandleCell(got) = handleResult(callMethod(t, "get"));
            callMethod(holder, "partSetFX", {tempInteger(1), got}, kindSprite);
        }
        ASSERT_EQ(holder->parts[0].fx, own) << c.path;
        ASSERT_EQ(own->next, childOwn) << c.path;
        c.destroy(holder, layer);
        ASSERT_EQ(fxTemplateEmitter(base), own) << c.path;
        ASSERT_EQ(fxTemplateEmitter(child), childOwn) << c.path;
        for (FxEmitter* e : {own, childOwn}) {
            EXPECT_EQ(e->part, nullptr) << c.path;
            EXPECT_EQ(e->sprite, nullptr) << c.path;
            EXPECT_EQ(e->next, nullptr) << c.path;
        }
        EXPECT_FLOAT_EQ(own->pRate, 30.0f) << c.path;
        EXPECT_FLOAT_EQ(childOwn->pRate, 15.0f) << c.path;
        // Later emitters still copy the template's parameters.
        FxEmitter* made = fxFromHandle(handleResult(callMethod(h, "new")));
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->pRate, 30.0f) << c.path;
        EXPECT_EQ(made->terminating, 0) << c.path;
        Sprite* copy = spriteFromTemplate(spriteTemplateFind(A("hero")));
        ASSERT_NE(copy, nullptr);
        spriteApplyTemplate(spriteTemplateFind(A("hero")), copy);
        ASSERT_NE(copy->parts[0].fx, nullptr);
        EXPECT_FLOAT_EQ(copy->parts[0].fx->pRate, 15.0f) << c.path;
        objectDestroyByKind(copy->handle);
        objectDestroyByKind(made->handle);
        objectDestroyByKind(holderHandle);
        objectDestroyByKind(layer->handle);
    }
}

}  // namespace

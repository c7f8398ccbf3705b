/*
 * Draws a puppet as wide lines. puppetBuildDrawItems fills one reused list with transformed end
 * points in draw order, and the loop sends the items to lineDrawWidth in that same order. The
 * script method takes this path too, once its first argument proves to be a matrix.
 */
#include "objects/puppet_render.h"

#include <vector>

#include "core/int_math.h"
#include "core/matrix.h"
#include "objects/puppet.h"
#include "render/line_draw.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"

void puppetRender(const Puppet* puppet, const Matrix4& matrix, uint32_t skipMask, int32_t widthShift) {
    static std::vector<PuppetDrawItem> items;  // reused from call to call
    if (!puppet) return;
    puppetBuildDrawItems(matrix, puppet, skipMask, &items);
    for (const PuppetDrawItem& item : items) {
        if (item.width < 0) continue;
        int32_t w = intShr(item.width, widthShift);
        // The negative offset is half the shifted width, rounded up: width 20 with shift 2 gives 5
        // and -3.
        lineDrawWidth(w, -(intAdd(w, 1) >> 1), item.x0, item.y0, item.x1, item.y1, item.colour);
    }
}

namespace {

// Without a matrix object there is nothing to place the points by: nothing
// is drawn.
void mRender(void* object, CallRecord* r) {
    const auto* matrix = static_cast<const Matrix4*>(callArgInstanceOfKind(0, r, kindMatrix));
    if (!matrix) return;
    puppetRender(static_cast<const Puppet*>(object), *matrix, uint32_t(callArgInteger(1, r)), callArgInteger(2, r));
}

const ExportMethod puppetRenderMethods[] = {{"render", mRender, 1, "Mnn"}};

}  // namespace

const MethodTableRows puppetRenderMethodTable = puppetRenderMethods;

// Button hit tests: the tree walk keeps the last hit in drawing order (the
// topmost); a record's bounds are checked before its outline is built, so a
// pointer far from a button costs a record walk and no geometry.
#include "player/button_hit_test.h"

#include "core/button_records.h"
#include "core/movie_root.h"
#include "geom/matrix.h"
#include "geom/rect.h"

#include <iterator>

namespace qvz {

namespace {

// Bounds of a character as placed by a button record, without building it.
Rect RecordBounds(const CharacterEntry& character, const Matrix& m) {
    if (character.bounds.IsEmpty()) return Rect{};
    return MatrixTransformRect(m, character.bounds);
}

bool RecordContains(const RenderContext& context, CharacterEntry* character, const Matrix& m,
                    Point point) {
    if (!RectContainsPoint(RecordBounds(*character, m), point)) return false;
    DisplayObject probe;
    probe.displayList = context.displayList;
    probe.character = character;
    probe.drawnBounds = RecordBounds(*character, m);
    bool inside = HitShape(context, probe, AccumulatedTransform{m, ColorTransform()}, point);
    // The answer is already held in `inside`, so the probe's render data can go back to the pools
    // before the probe itself goes out of scope.
    DiscardRenderData(*context.pools, probe);
    return inside;
}

void ButtonsUnder(const RenderContext& context, DisplayObject& node, const Matrix& parent,
                  Point point, DisplayObject*& hit) {
    // An invisible node hides its whole subtree, since its children are not walked either.
    if (!node.visible) return;
    Matrix m = MatrixConcat(node.matrix, parent);
    // A node is tested before its children and a later hit overwrites an earlier one, so a nested
    // button wins over the button around it, and a later sibling over an earlier one.
    if (node.ShowsKind(KIND_BUTTON) && ButtonHitAreaContains(context, node, m, point)) hit = &node;
    for (DisplayObject* child = node.firstChild; child; child = child->nextSibling)
        ButtonsUnder(context, *child, m, point, hit);
}

}  // namespace

AccumulatedTransform DeviceTransformOf(const RenderContext& context, const DisplayObject& instance) {
    // Collected from the instance upwards and applied from the far end back: for an instance in a
    // clip on a level the chain is instance, clip, level, and the transforms are applied as view,
    // level, clip, instance. The root itself is left out, as in ButtonAtDevice.
    const DisplayObject* chain[MAX_INSTANCE_NESTING];
    int count = 0;
    const DisplayObject* root = &context.displayList->root;
    for (const DisplayObject* d = &instance; d && d != root && count < int(std::size(chain)); d = d->parent)
        chain[count++] = d;
    AccumulatedTransform t{context.view->viewMatrix, ColorTransform()};
    while (count > 0) t = ChildTransform(t, *chain[--count]);
    return t;
}

namespace {

// The union of the hit-area records' bounds in the button's own space; kept
// in the instance once every record's character is defined.
const Rect& LocalHitBounds(DisplayObject& button, MovieRoot& movie) {
    // The cache is keyed by the character, so an instance that is given another character computes
    // its bounds anew.
    if (button.hitBoundsOf == button.character) return button.hitBounds;
    Rect bounds;
    bool complete = true;
    ButtonRecord record;
    for (ButtonRecordReader records(*button.character); records.Next(record);) {
        if (!(record.flags & BUTTON_HIT_AREA)) continue;
        CharacterEntry* character = movie.dictionary.Find(record.characterId);
        if (character)
            bounds = RectUnion(bounds, RecordBounds(*character, record.matrix));
        else
            complete = false;
    }
    button.hitBounds = bounds;
    // While a character is still undefined the key stays null. The partial union serves this call,
    // and the next call reads the records again, so a character defined later is not missed.
    button.hitBoundsOf = complete ? button.character : nullptr;
    return button.hitBounds;
}

}  // namespace

// Works in two stages: the cached union of bounds, taken to device space, turns most distant
// points away, then the records are tested one by one until the first that holds the point. The
// button is not const because the first stage may fill its cache.
bool ButtonHitAreaContains(const RenderContext& context, DisplayObject& button,
                           const Matrix& deviceMatrix, Point point) {
    MovieRoot* movie = button.character->owner;
    if (!movie) return false;
    // Far from the button: no record is read.
    if (!RectContainsPoint(MatrixTransformRect(deviceMatrix, LocalHitBounds(button, *movie)), point)) return false;
    ButtonRecord record;
    for (ButtonRecordReader records(*button.character); records.Next(record);) {
        if (!(record.flags & BUTTON_HIT_AREA)) continue;
        CharacterEntry* character = movie->dictionary.Find(record.characterId);
        if (!character) continue;
        // The record's matrix comes first and the button's second, taking the character's space
        // through the button's space to the device.
        if (RecordContains(context, character, MatrixConcat(record.matrix, deviceMatrix), point))
            return true;
    }
    return false;
}

DisplayObject* ButtonAtDevice(const RenderContext& context, Point point) {
    if (!RectContainsPoint(context.view->deviceRect, point)) return nullptr;
    DisplayObject* hit = nullptr;
    DisplayObject& root = context.displayList->root;
    // One `hit` is carried across the levels, so a button on a later level replaces one found on
    // an earlier level.
    for (DisplayObject* level = root.firstChild; level; level = level->nextSibling)
        ButtonsUnder(context, *level, context.view->viewMatrix, point, hit);
    return hit;
}

// Each record's bounds are transformed straight to device space and united there, which under a
// rotation can give a tighter frame than transforming LocalHitBounds's union. The result is empty
// for an instance that shows no button or whose character has no owner.
Rect ButtonFocusBounds(const RenderContext& context, const DisplayObject& button) {
    Rect bounds;
    MovieRoot* movie = button.character ? button.character->owner : nullptr;
    if (!movie || !button.ShowsKind(KIND_BUTTON)) return bounds;
    Matrix m = DeviceTransformOf(context, button).matrix;
    ButtonRecord record;
    for (ButtonRecordReader records(*button.character); records.Next(record);) {
        if (!(record.flags & BUTTON_HIT_AREA)) continue;
        if (CharacterEntry* character = movie->dictionary.Find(record.characterId))
            bounds = RectUnion(bounds, RecordBounds(*character, MatrixConcat(record.matrix, m)));
    }
    return bounds;
}

// Walks without recursion, by the child, sibling and parent links. A button comes before the
// buttons inside it, and `top` itself is not collected: with children A (holding A1) and B, the
// order is A, A1, B.
void CollectVisibleButtons(DisplayObject& top, std::vector<DisplayObject*>& out) {
    DisplayObject* d = top.firstChild;
    while (d) {
        if (d->visible && d->ShowsKind(KIND_BUTTON)) out.push_back(d);
        if (d->visible && d->firstChild) {
            d = d->firstChild;
            continue;
        }
        while (d != &top && !d->nextSibling) d = d->parent;
        // The climb ends at a node with a next sibling or at `top`. Stopping at `top` keeps the
        // walk from running on into its siblings.
        d = d == &top ? nullptr : d->nextSibling;
    }
}

}  // namespace qvz

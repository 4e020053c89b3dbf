// The list dispatcher. add(v, …) stores each argument under the text of
// the list's length member as it stands before each store (the list's own
// bookkeeping moves the length on) and gives the length. order(compare) is
// a stable bottom-up merge sort of the elements "0" … n-1 of `this`, n its
// length member: the elements are read once, merged as positions into a
// second buffer pass by pass (runs of width 1, 2, 4, …, merged left to
// right) and written back in ascending order, so the comparisons come in
// the order and with the arguments of the script sort before it. compare
// is given the right candidate first; a result below 0 takes the right
// one, anything else the left. Without a compare function elements are
// ordered by their texts. Invariant: every position in `from_` and `to_`
// indexes the element buffer, and each pass leaves `to_` a permutation.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "geom/block_array.h"
#include "geom/pool.h"
#include "script/clip_properties.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/object.h"

namespace qvz {

namespace {

// The elements, each holding its own references, in budgeted memory.
class ElementBuffer {
public:
    ElementBuffer() = default;
    ElementBuffer(const ElementBuffer&) = delete;
    ElementBuffer& operator=(const ElementBuffer&) = delete;
    ~ElementBuffer() {
        for (uint32_t i = 0; i < count_; i++) items_[i].~ScriptValue();
        FreeBlock(items_);
    }
    bool Make(uint32_t count) {
        items_ = static_cast<ScriptValue*>(AllocBlock(sizeof(ScriptValue) * (count ? count : 1)));
        if (!items_) return false;
        for (; count_ < count; count_++) new (&items_[count_]) ScriptValue();
        return true;
    }
    ScriptValue& operator[](uint32_t i) { return items_[i]; }

private:
    ScriptValue* items_ = nullptr;
    uint32_t count_ = 0;
};

// Positions beyond this are more than the budget could hold as values.
constexpr double ORDER_LIMIT = double(UINT32_MAX / sizeof(ScriptValue));

// The rules of a call context: the methods stand for script functions,
// which never run under the legacy rules.
Conversions CallRules(ScriptEngine& engine) { return Conversions{false, engine.strictConversions, &engine.methodCaller}; }

class Sorter {
public:
    Sorter(NativeCall& call, ScriptObject* list, uint32_t n)
        : call_(call), engine_(*call.engine), list_(list), n_(n),
          rules_(CallRules(*call.engine)) {}

    // False when memory ran out or scripts were stopped: the list is then
    // left as it was.
    bool Run(const ScriptValue& compare) {
        if (!elements_.Make(n_) || !from_.Resize(n_) || !to_.Resize(n_)) return false;
        compare_ = compare.tag == VALUE_OBJECT ? compare.object : nullptr;
        byText_ = compare.tag == VALUE_UNDEFINED;
        for (uint32_t i = 0; i < n_; i++) {
            char name[INTEGER_TEXT_SIZE];
            IntegerText(i, name);
            GetMember(engine_, list_, name, elements_[i]);
            from_[i] = i;
        }
        for (uint64_t width = 1; width < n_; width *= 2) {
            for (uint64_t i = 0; i < n_; i += 2 * width)
                if (!Merge(uint32_t(i), uint32_t(std::min<uint64_t>(i + width, n_)),
                           uint32_t(std::min<uint64_t>(i + 2 * width, n_))))
                    return false;
            std::swap(from_, to_);
        }
        for (uint32_t k = 0; k < n_; k++) {
            char name[INTEGER_TEXT_SIZE];
            IntegerText(k, name);
            SetMember(list_, name, elements_[from_[k]], true);
        }
        return true;
    }

private:
    // Merges the runs [lo, mid) and [mid, hi) of `from_` into `to_`.
    bool Merge(uint32_t lo, uint32_t mid, uint32_t hi) {
        uint32_t l = lo, r = mid;
        for (uint32_t k = lo; k < hi; k++) {
            bool takeRight = l >= mid;
            if (!takeRight && r < hi) {
                int answer = RightFirst(elements_[from_[l]], elements_[from_[r]]);
                if (answer < 0) return false;
                takeRight = answer == 1;
            }
            to_[k] = takeRight ? from_[r++] : from_[l++];
        }
        return true;
    }

    // 1 when `right` goes before `left`, 0 when not, -1 when the sort must
    // stop (memory ran out, scripts were stopped).
    int RightFirst(const ScriptValue& left, const ScriptValue& right) {
        if (byText_) {
            // The left text is made first: a conversion may run script.
            OwnedText a(ToString(rules_, left));
            OwnedText b(a ? ToString(rules_, right) : nullptr);
            if (!b || engine_.abortScripts) return -1;
            return CompareText(b.Get(), a.Get()) < 0 ? 1 : 0;
        }
        ScriptValue result;
        if (compare_) {
            Push(engine_, left);
            Push(engine_, right);
            CallFunctionAndRun(engine_, compare_, call_.clip, "", 2, false);
            Pop(engine_, result);
            if (engine_.abortScripts) return -1;
        }
        ScriptValue zero;
        SetNumber(zero, 0);
        return TypedLess(rules_, result, zero) == 1 ? 1 : 0;
    }

    NativeCall& call_;
    ScriptEngine& engine_;
    ScriptObject* list_;
    uint32_t n_;
    Conversions rules_;  // those of the script function the method stands for
    ScriptObject* compare_ = nullptr;
    bool byText_ = false;
    ElementBuffer elements_;
    BlockArray<uint32_t> from_, to_;  // positions into elements_
};

// The length member of `this`, read as a script reads a member.
void ReadLength(NativeCall& call, ScriptValue& out) {
    ScriptValue receiver;
    CopyValue(receiver, call.thisValue, false);
    if (ScriptObject* list = ToObject(*call.engine, receiver)) GetMember(*call.engine, list, LENGTH_MEMBER, out);
}

void Add(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    for (int32_t i = 0; i < call.count; i++) {
        ScriptValue length;
        ReadLength(call, length);
        OwnedText name(ToString(CallRules(engine), length));
        ScriptValue receiver;
        CopyValue(receiver, call.thisValue, false);
        ScriptObject* list = name ? ToObject(engine, receiver) : nullptr;
        if (!list) continue;
        // A clip's variables take its property names as the clip's properties.
        int property = list->IsClipVariables() ? PropertyIndex(engine, name.Get()) : -1;
        if (property >= 0) SetClipProperty(engine, list->clip, property, call.arguments[i]);
        else SetMember(list, name.Get(), call.arguments[i], true);
    }
    ReadLength(call, call.result);
}

void Order(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    CopyValue(call.result, call.thisValue, false);
    ScriptValue receiver;
    CopyValue(receiver, call.thisValue, false);
    ScriptObject* list = ToObject(engine, receiver);
    if (!list) return;
    ScriptValue length;
    GetMember(engine, list, LENGTH_MEMBER, length);
    // A fractional length sorts as many elements as integers lie below it.
    double n = std::ceil(ToNumber(CallRules(engine), length));
    if (!(n >= 2) || n > ORDER_LIMIT) return;
    ScriptValue compare;
    if (call.count > 0) CopyValue(compare, call.arguments[0], false);
    // The elements live in this frame's buffer, which the collector cannot
    // see: a comparison must not be the outermost run.
    bool outermost = engine.runDepth == 0;
    if (outermost) engine.runDepth++;
    Sorter(call, list, uint32_t(n)).Run(compare);
    if (outermost) engine.runDepth--;
}

}  // namespace

void ListNative(NativeCall& call) {
    switch (call.data) {
    case LIST_ORDER: Order(call); break;
    case LIST_ADD: Add(call); break;
    default: break;
    }
}

}  // namespace qvz

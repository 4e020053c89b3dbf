// The engine's value stack: an owned array of ScriptValue over the budgeted
// allocator. Invariant: slots [0, Count()) hold live values and nothing
// beyond them does; a push the budget cannot grow the stack for drops the
// value and reports false, leaving the stack as it was.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "script/value.h"

namespace qvz {

class ValueStack {
public:
    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() { Free(); }

    bool Push(ScriptValue&& v) {
        if (count_ == capacity_ && !Grow()) return false;
        new (&items_[count_++]) ScriptValue(std::move(v));
        return true;
    }
    // Moves the top value into `out`; an empty stack gives undefined and false.
    bool Pop(ScriptValue& out) {
        if (!count_) {
            DestroyValue(out);
            return false;
        }
        ScriptValue& top = items_[--count_];
        out = std::move(top);
        top.~ScriptValue();
        return true;
    }
    // Destroys the top value (the caller checked the count). It leaves the
    // stack before it is destroyed, as a pop would.
    void DropTop() {
        ScriptValue& top = items_[--count_];
        ScriptValue dropped(std::move(top));
        top.~ScriptValue();
    }
    // Destroys every value and gives the memory back.
    void Free();

    uint32_t Count() const { return count_; }
    // Values that can be pushed before the stack must grow.
    uint32_t Spare() const { return capacity_ - count_; }
    ScriptValue& operator[](uint32_t i) { return items_[i]; }
    const ScriptValue& operator[](uint32_t i) const { return items_[i]; }

private:
    bool Grow();

    ScriptValue* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace qvz

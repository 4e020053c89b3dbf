// ScriptValue, the seven-way tagged value scripts handle, with its copy and
// destroy rules and every conversion and comparison between kinds. A value
// holds one reference to its string or path and to its name (shared texts,
// so copying a value copies no characters) and one counted reference to its
// object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geom/owned_text.h"
#include "geom/pool.h"
#include "script/shared_text.h"

namespace qvz {

struct ScriptObject;

enum ValueTag : uint32_t {
    VALUE_NUMBER = 0,
    VALUE_BOOLEAN = 1,
    VALUE_STRING = 2,
    VALUE_OBJECT = 3,
    VALUE_CLIP = 4,
    VALUE_NULL = 5,
    VALUE_UNDEFINED = 6,
};

// Texts owned by values come from NewText; null when memory runs out.
inline void FreeText(char* text) {
    if (text) FreeBlock(text);
}

struct ScriptValue {
    uint32_t tag = VALUE_UNDEFINED;
    char* name = nullptr;  // shared text: the variable name the value was read from or stored under
    union {
        double number;
        int32_t boolean;
        char* text;  // shared text: VALUE_STRING and VALUE_CLIP
        ScriptObject* object;
    };

    ScriptValue() : number(0) {}
    // Numbers, booleans, null and undefined without a name own nothing.
    ~ScriptValue() {
        if (OwnsSomething()) Destroy();
    }
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;
    // Moving hands the payload and name over; the source becomes undefined.
    // Inline: the value stack moves a value at every push and pop.
    ScriptValue(ScriptValue&& other) noexcept { TakePayload(other); }
    ScriptValue& operator=(ScriptValue&& other) noexcept {
        if (this == &other) return *this;
        if (OwnsSomething()) Destroy();
        TakePayload(other);
        return *this;
    }

    bool OwnsSomething() const {
        return name || tag == VALUE_STRING || tag == VALUE_OBJECT || tag == VALUE_CLIP;
    }
    void Destroy();
    // Takes the payload and name of `other` over, leaving it undefined;
    // whatever this value held is the caller's to have released.
    void TakePayload(ScriptValue& other) {
        tag = other.tag;
        name = other.name;
        std::memcpy(static_cast<void*>(&number), &other.number, sizeof number);
        other.tag = VALUE_UNDEFINED;
        other.name = nullptr;
        other.number = 0;
    }
    bool IsString() const { return tag == VALUE_STRING; }
    bool IsObject() const { return tag == VALUE_OBJECT; }
    bool IsClip() const { return tag == VALUE_CLIP; }
    bool IsUndefined() const { return tag == VALUE_UNDEFINED; }
};

void DestroyValue(ScriptValue& v);
void SetNumber(ScriptValue& v, double d);
void SetBoolean(ScriptValue& v, int32_t b);
// A null text leaves v undefined; without `copy` the value takes over a
// text made by NewText.
void SetString(ScriptValue& v, char* text, bool copy);
void SetString(ScriptValue& v, const char* text);
// Takes over one reference to a shared text (null leaves v undefined).
void SetSharedString(ScriptValue& v, char* shared);
void SetClipPath(ScriptValue& v, char* path, bool copy);
// Takes over one reference to a shared path text (null leaves v undefined).
void SetSharedClipPath(ScriptValue& v, char* shared);
void SetNull(ScriptValue& v);
// Retains the object. Variables objects of clips are turned into clip
// references by the object layer (SetObjectValue); this stores any object.
void SetObjectRaw(ScriptValue& v, ScriptObject* object);
void CopyValue(ScriptValue& dst, const ScriptValue& src, bool withName);
void SetValueName(ScriptValue& v, const char* name);
// Takes over a name made by NewText (null clears the name).
void AdoptValueName(ScriptValue& v, char* name);
void ClearValueName(ScriptValue& v);

// Calls a method of an object with no arguments for a conversion. Filled by
// the interpreter, which may start a nested run.
class MethodCaller {
public:
    virtual ~MethodCaller() = default;
    virtual void CallMethod(ScriptObject& object, const char* method, ScriptValue& out) = 0;
};

// The rules in force: legacy while the running clip's movie is older than
// version 5; strict when strict conversions are on outside legacy contexts.
struct Conversions {
    bool legacy = false;
    bool strictConversions = false;
    MethodCaller* caller = nullptr;

    bool Strict() const { return strictConversions && !legacy; }
};

// Cuts toward zero to 64 bits and keeps the low 32; NaN, infinities and
// values beyond the signed 64-bit range give 0.
int32_t WrapToInt32(double d);
bool IsNaN(double d);
int InfinitySign(double d);

double ScaleByPowerOfTen(int64_t k, double x);
// Writes the decimal digits of `i` (with a leading '-' when negative) and a
// terminator to `out`, which holds INTEGER_TEXT_SIZE bytes; returns the length.
constexpr size_t INTEGER_TEXT_SIZE = 24;
size_t IntegerText(int64_t i, char* out);
// Newly allocated text of a number, or null when memory runs out.
char* NumberToText(double x);
bool ParseNumber(const char* text, bool strict, double& out);
double ParseInteger(const char* text, int radix);
// Radix from the text: "0x" gives 16, an all-octal "0…" gives 8, else 10.
double ParseIntegerAutoRadix(const char* text);

int ToBoolean(const Conversions& cv, const ScriptValue& v);
double ToNumber(const Conversions& cv, const ScriptValue& v, bool forProperty = false);
char* ToString(const Conversions& cv, const ScriptValue& v);
bool ToPrimitive(const Conversions& cv, const ScriptValue& v, ScriptValue& out);
const char* TypeName(const ScriptValue& v);

bool NumbersEqual(double a, double b);
bool LooseEquals(const Conversions& cv, const ScriptValue& a, const ScriptValue& b);
// 1 when a sorts before b, 0 when not, -1 when a NaN was involved.
int TypedLess(const Conversions& cv, const ScriptValue& a, const ScriptValue& b);
// Bytes compared unsigned up to the terminator, so a proper prefix sorts first.
int CompareText(const char* a, const char* b);
bool EqualsIgnoringCase(const char* a, const char* b);
bool StartsWithIgnoringCase(const char* text, const char* prefix);

}  // namespace qvz

// Target paths in slash and dot form, levels, the scope chain, and reading
// and writing variables through it. Clips are reached through ClipHost's
// navigation; paths are parsed here.
#pragma once

#include <cstdint>

#include "script/value.h"

namespace qvz {

struct ScriptEngine;
struct ScriptObject;
struct TimelineThread;

// Longest path component; a longer one is read as several.
constexpr int PATH_COMPONENT_LIMIT = 127;
// Levels 0..MAX_LEVEL can be named; the hidden global clip sits above them.
constexpr int32_t MAX_LEVEL = 15998;

constexpr uint32_t PATH_COLON_ORDINARY = 1;
constexpr uint32_t PATH_CLIPS_ONLY = 2;

int32_t LevelNumber(const char* text, bool loose);
ScriptObject* ResolvePath(ScriptEngine& engine, ScriptObject* start, const char* path, uint32_t flags);
TimelineThread* ResolveTarget(ScriptEngine& engine, TimelineThread* base, const char* path);
// Newly allocated; null for no clip or when memory runs out.
char* TargetPath(ScriptEngine& engine, TimelineThread* clip, char separator);
// The clip that resolving the clip's own dot path (TargetPath) from the
// root would reach, worked out without the text; null when only resolving
// the text can tell (legacy contexts, unnamed clips, names that hold
// separators or special names or that an earlier sibling shadows).
TimelineThread* ClipAtOwnPath(ScriptEngine& engine, TimelineThread* clip);
// A clip reference to the clip (undefined when its path cannot be made).
void SetClipReference(ScriptEngine& engine, ScriptValue& out, TimelineThread* clip);
// Position of the separator between path and member, or -1.
int64_t LastSeparator(ScriptEngine& engine, const char* name);
bool IsSlashPath(const char* name);

// `holderOut`, when given, receives the object the name was found in.
bool GetVariable(ScriptEngine& engine, TimelineThread* target, const char* name, ScriptValue& out,
                 ScriptValue* thisOut = nullptr, ScriptObject** holderOut = nullptr);
void SetVariable(ScriptEngine& engine, TimelineThread* target, const char* name, const ScriptValue& value,
                 bool assigned = true);
// The same for a name that is a shared text: its hash and separator scan
// are kept with the text, so they are worked out once.
bool GetSharedVariable(ScriptEngine& engine, TimelineThread* target, const char* sharedName, ScriptValue& out,
                       ScriptValue* thisOut = nullptr, ScriptObject** holderOut = nullptr);
void SetSharedVariable(ScriptEngine& engine, TimelineThread* target, const char* sharedName, const ScriptValue& value,
                       bool assigned = true);
// The canonical name text fields bind to (newly allocated, or null).
char* FullVariableName(ScriptEngine& engine, TimelineThread* clip, const char* name);
// The clip step of a member lookup: 1 found, 0 not found, -1 go on.
int ClipMemberLookup(ScriptEngine& engine, TimelineThread* clip, const char* name, ScriptValue& out);
// The clip and 0-based frame a frame expression names, or none.
TimelineThread* ResolveFrame(ScriptEngine& engine, const char* text, TimelineThread* base, int32_t& frame);
// Reads an integer in 32-bit arithmetic: white space, sign, digits.
bool ParseDecimalInteger(const char* text, int32_t& out);

}  // namespace qvz

// URL escaping and the name=value form of variables: encoding an object's
// members as form text and reading form text back into members. Texts are
// zero-terminated byte strings; results are new texts (FreeText them), and
// an empty result is no text at all (null), which scripts see as undefined.
#pragma once

namespace qvz {

struct ScriptEngine;
struct ScriptObject;

// Letters and digits stay; a space becomes '+' with `plusForSpace`; every
// other byte becomes '%' and two upper-case hexadecimal digits.
char* URLEscapeText(const char* text, bool plusForSpace);

// Decodes one unit of escaped text and returns the rest: '+' is a space,
// "%XX" is that byte, a '%' with a bad first digit swallows that character
// and one with a bad second digit both, never past the end. `byte` is the
// decoded byte, or -1 when the unit gives none (an escaped zero byte gives
// none too: a text cannot hold it).
const char* URLUnescapeStep(const char* text, int& byte);
char* URLUnescapeText(const char* text);

// The object's members in insertion order as escaped name=value pairs
// joined by '&', leaving out names starting with '$', hidden members and
// values without a text form.
char* FormEncode(ScriptEngine& engine, ScriptObject* object);

// Reads name=value pairs separated by '&' into members of `object` as
// strings; a pair without '=' gives the empty string, an empty name is
// skipped.
void ParseFormData(ScriptEngine& engine, ScriptObject* object, const char* text);
// ParseFormData on the text after the first '?', if there is one.
void ParseQueryIntoVariables(ScriptEngine& engine, ScriptObject* object, const char* text);

}  // namespace qvz

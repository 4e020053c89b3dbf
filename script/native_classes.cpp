// The native class table the registry function searches by class id.
#include "script/native_classes.h"

namespace qvz {

const NativeClassEntry NATIVE_CLASS_TABLE[] = {
    {NATIVE_GLOBAL_FUNCTIONS, GlobalFunctionsNative},
    {NATIVE_MATH, MathNative},
    {NATIVE_CONSTRUCTING, ConstructingNative},
    {NATIVE_CONVERSION, ConversionNative},
    {NATIVE_MEMBER_FLAGS, MemberFlagsNative},
    {NATIVE_STRING_CASE, StringCaseNative},
    {NATIVE_DATE, DateNative},
    {NATIVE_LOADER, LoaderNative},
    {NATIVE_SOCKET, SocketNative},
};
const size_t NATIVE_CLASS_COUNT = sizeof NATIVE_CLASS_TABLE / sizeof NATIVE_CLASS_TABLE[0];

}  // namespace qvz

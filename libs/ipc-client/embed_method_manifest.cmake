# Writes the registry text as a byte array, so that no character of it needs escaping.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from data/method-registry.json; edit that file instead.
#include <string_view>

#include \"ipc_client/method_manifest.hpp\"

namespace ipc_client {
namespace {
constexpr char kText[${size} + 1] = {
    ${bytes}'\\0'};
}  // namespace

std::string_view embedded_method_manifest() { return {kText, ${size}}; }

}  // namespace ipc_client
")

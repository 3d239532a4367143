// The trace writer's escaping: any text in a field gives one line of valid JSON, and valid UTF-8 comes
// back unchanged.
#include "engine/core/Trace.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
bool ValidUtf8(std::string_view s) {
    try {
        (void)nlohmann::json(std::string(s)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view value(reinterpret_cast<const char*>(data), size);
    bool utf8 = ValidUtf8(value);

    std::string escaped;
    sl::JsonEscape(value, escaped);
    if (utf8 && nlohmann::json::parse("\"" + escaped + "\"").get<std::string>() != value) std::abort();

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out) return 0;
    {
        sl::Trace trace;
        trace.OpenStream(out);
        trace.Begin("log").Str("text", value).Num("n", double(size)).End();
        trace.Close();
    }
    std::fclose(out);
    std::string line(text, length);
    std::free(text);
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
    if (utf8) {
        nlohmann::json j = nlohmann::json::parse(line); // throws, and so fails, on invalid JSON
        if (j["ev"] != "log") std::abort();
        if (j["text"] != value && j["text"] != "trace line too long") std::abort();
    }
    return 0;
}

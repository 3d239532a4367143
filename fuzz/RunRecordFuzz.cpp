// The run record parser, on any bytes: a record it takes writes back to the same bytes.
#include "game/RunRecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    sl::RunRecord record;
    std::string error;
    if (!sl::RunRecord::Parse(bytes, record, error)) {
        if (error.empty() || error.size() > 200) std::abort(); // refusals are short and say why
        return 0;
    }
    // One spelling per record: what was taken is what the game would write.
    if (record.Encode() != bytes) std::abort();
    if (record.endStep > sl::RunRecord::kMaxSteps || record.events.size() > sl::RunRecord::kMaxEvents)
        std::abort();
    for (const sl::RecordEvent& ev : record.events)
        if (ev.step > record.endStep) std::abort();
    return 0;
}

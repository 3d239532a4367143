// The course data parser, on any text.
#include "course/CourseData.h"
#include "engine/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sl::Log::SetQuiet(true);
    sl::CourseDef course;
    std::string error;
    if (!sl::ParseCourse(std::string(reinterpret_cast<const char*>(data), size), course, error)) {
        if (error.empty()) std::abort(); // every refusal says why
        return 0;
    }
    for (const sl::SegmentDef& s : course.segments)
        (void)course.Find(s.key);
    return 0;
}

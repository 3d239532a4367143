/*
 * Encodes bottom-up RGBA pixels as a PNG through stb_image_write, whose callback feeds a stdio
 * stream opened over OutputFile's descriptor. Results are gathered from the encoder, the flush,
 * the sync and the close, and Publish runs only when all of them pass. Otherwise Discard is called
 * and `error` says why.
 */
#include "engine/render/Screenshot.h"

#include "engine/core/OutputFile.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace sl {

namespace {
struct Sink {
    std::FILE* file;
    bool failed = false;
};
// The callback cannot return a failure to stb, so a short write is remembered in the sink and
// checked after encoding.
void ToFile(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    if (std::fwrite(data, 1, size_t(size), sink->file) != size_t(size)) sink->failed = true;
}
} // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
        error = "no pixels to write";
        return false;
    }
    OutputFile out;
    // The picture is written front to back, so a FIFO can take it.
    int fd = out.Open(path, true, error);
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // The message is built before close, which may change errno.
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        out.Discard();
        OutputFile::NoteFailure(error);
        return false;
    }
    // PNG rows run top to bottom.
    size_t row = size_t(width) * 4;
    std::vector<uint8_t> flipped(row * size_t(height));
    // With a height of 3, output row 0 copies source row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[size_t(y) * row], &rgba[size_t(height - 1 - y) * row], row);
    Sink sink{f};
    int ok =
        stbi_write_png_to_func(ToFile, &sink, width, height, 4, flipped.data(), int(row)) && !sink.failed;
    bool flushed = std::fflush(f) == 0 && !std::ferror(f) && OutputFile::Sync(::fileno(f));
    // Saved here because fclose may overwrite it before the message is built.
    const int err = errno;
    // This closes fd as well.
    bool closed = std::fclose(f) == 0;
    if (!ok || !flushed || !closed) {
        error = "cannot write " + path + (flushed ? std::string() : ": " + std::string(std::strerror(err)));
        out.Discard();
        OutputFile::NoteFailure(error);
        return false;
    }
    return out.Publish(error);
}

} // namespace sl

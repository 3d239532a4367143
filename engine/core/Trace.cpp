/*
 * Builds one JSON object at a time in buf_ and writes it out at End; the order is Begin, then the
 * fields, then End. out_ is the switch for all of it: while it is null, the builder calls add and
 * write nothing. A write error leads to Stop, which nulls out_, so the game runs on untraced. An
 * owned file is published under its final name only in Close, after it has been flushed, synced
 * and closed without error.
 */
#include "engine/core/Trace.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sl {

bool Trace::Open(const std::string& path) {
    Close();
    failed_ = false;
    path_ = path;
    if (path == "-") {
        out_ = stdout;
        ownsFile_ = false;
        return true;
    }
    std::string error;
    int fd = file_.Open(path, true, error);
    if (fd >= 0) out_ = ::fdopen(fd, "w");
    if (!out_) {
        if (fd >= 0) {
            // A failed fdopen leaves the descriptor ours to close, and errno is read first because
            // close may change it.
            error = "cannot write the trace to " + path + ": " + std::strerror(errno);
            ::close(fd);
            file_.Discard();
            OutputFile::NoteFailure(error);
        }
        // Not through the log: the log writes into the trace.
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        failed_ = true;
        return false;
    }
    ownsFile_ = true;
    return true;
}

void Trace::OpenStream(FILE* out) {
    Close();
    failed_ = false;
    path_ = "(stream)";
    out_ = out;
    ownsFile_ = false;
}

// EPIPE leaves failed_ unset, so Close still returns true; after another error Close keeps
// returning false until the next Open or OpenStream.
void Trace::Stop(int err) {
    if (!out_) return;
    if (err == EPIPE) {
        // Whoever read the trace has stopped (`| head`): the game goes on without it.
        std::fprintf(stderr, "snowline: the trace's reader has gone; tracing ends\n");
    } else {
        failed_ = true;
        std::string error = "cannot write the trace to " + path_ + ": " + std::strerror(err);
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        OutputFile::NoteFailure(error);
    }
    if (ownsFile_) {
        // What reached a file so far is dropped with its temporary name; a stream simply closes.
        std::fclose(out_);
        file_.Discard();
    } else {
        // The stream stays open for its owner. Its error flag is sticky and Write tests it, so
        // left set it would stop the next trace on this stream at once.
        std::clearerr(out_);
    }
    out_ = nullptr;
    ownsFile_ = false;
}

bool Trace::Close() {
    if (!out_) return !failed_;
    if (std::fflush(out_) != 0 || std::ferror(out_)) {
        Stop(errno ? errno : EIO);
        return !failed_;
    }
    if (!ownsFile_) {
        out_ = nullptr;
        return true;
    }
    if (!OutputFile::Sync(::fileno(out_))) {
        Stop(errno);
        return false;
    }
    // The members are cleared first because fclose ends the stream even when it fails, so out_
    // must not be used again.
    FILE* f = out_;
    out_ = nullptr;
    ownsFile_ = false;
    if (std::fclose(f) != 0) {
        failed_ = true;
        std::string error = "cannot write the trace to " + path_ + ": " + std::strerror(errno);
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        OutputFile::NoteFailure(error);
        file_.Discard();
        return false;
    }
    std::string error;
    if (!file_.Publish(error)) {
        failed_ = true;
        std::fprintf(stderr, "snowline: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Lines share one buffer, so each must be ended before the next Begin resets it. ev is copied
// unescaped and must hold no quotes or backslashes.
Trace::Line Trace::Begin(const char* ev) {
    len_ = 0;
    overflow_ = false;
    Line l(this);
    if (!out_) return l;
    int n = std::snprintf(buf_, kLineBytes, "{\"f\":%lld,\"t\":%.6g,\"ev\":\"%s\"", (long long)frame_,
                          seconds_, ev);
    len_ = n > 0 ? size_t(n) : 0;
    return l;
}

void Trace::Line::Raw(std::string_view s) {
    Trace& t = *trace_;
    if (!t.out_) return;
    // The margin leaves room for the brace and newline that End adds unchecked. A piece that does
    // not fit is left out whole: with 4090 bytes used, 2 more reach 4092 and set overflow_.
    if (t.len_ + s.size() >= kLineBytes - 4) {
        t.overflow_ = true;
        return;
    }
    std::memcpy(t.buf_ + t.len_, s.data(), s.size());
    t.len_ += s.size();
}

void Trace::Line::Key(const char* key) {
    Raw(",\"");
    Raw(key);
    Raw("\":");
}

Trace::Line& Trace::Line::Str(const char* key, std::string_view value) {
    if (!trace_->out_) return *this;
    Key(key);
    Raw("\"");
    char esc[8];
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // As a signed char, a UTF-8 byte above 0x7f would be negative, pass the test for control
        // characters and be escaped.
        unsigned char c = static_cast<unsigned char>(value[i]);
        const char* rep = nullptr;
        if (c == '"')
            rep = "\\\"";
        else if (c == '\\')
            rep = "\\\\";
        else if (c == '\n')
            rep = "\\n";
        else if (c == '\r')
            rep = "\\r";
        else if (c == '\t')
            rep = "\\t";
        else if (c < 0x20) {
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            rep = esc;
        }
        // Plain runs are copied whole and cut only at an escape: a"b goes out as a, then \", then
        // b.
        if (rep) {
            Raw(value.substr(start, i - start));
            Raw(rep);
            start = i + 1;
        }
    }
    Raw(value.substr(start));
    Raw("\"");
    return *this;
}

Trace::Line& Trace::Line::Num(const char* key, double value) {
    if (!trace_->out_) return *this;
    Key(key);
    char num[32];
    int n = std::snprintf(num, sizeof num, "%.6g", value);
    if (value != value || n <= 0)
        Raw("null");
    else
        Raw(std::string_view(num, size_t(n)));
    return *this;
}

Trace::Line& Trace::Line::Int(const char* key, int64_t value) {
    if (!trace_->out_) return *this;
    Key(key);
    char num[32];
    int n = std::snprintf(num, sizeof num, "%lld", (long long)value);
    Raw(std::string_view(num, size_t(n)));
    return *this;
}

Trace::Line& Trace::Line::Bool(const char* key, bool value) {
    if (!trace_->out_) return *this;
    Key(key);
    Raw(value ? "true" : "false");
    return *this;
}

void Trace::Line::End() {
    Trace& t = *trace_;
    if (!t.out_) return;
    if (t.overflow_) {
        // A line too long for the buffer is still written as valid JSON, with its tail dropped.
        t.len_ = 0;
        int n = std::snprintf(t.buf_, kLineBytes,
                              "{\"f\":%lld,\"t\":%.6g,\"ev\":\"log\",\"text\":\"trace line too long\"",
                              (long long)t.frame_, t.seconds_);
        t.len_ = size_t(n);
    }
    t.buf_[t.len_++] = '}';
    t.buf_[t.len_++] = '\n';
    t.Write();
    t.len_ = 0;
}

void Trace::Write() {
    // errno is zeroed so that an old value is not reported for this write; EIO stands in when the
    // failure sets none.
    errno = 0;
    if (std::fwrite(buf_, 1, len_, out_) != len_ || std::ferror(out_)) Stop(errno ? errno : EIO);
}

void JsonEscape(std::string_view value, std::string& out) {
    char esc[8];
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20) {
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else
            out += ch;
    }
}

} // namespace sl

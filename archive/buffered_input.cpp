#include "archive/buffered_input.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kCapacity = 64 * 1024;
constexpr size_t kFirstFill = 4096;

}  // namespace

BufferedInput::BufferedInput(File& file)
    : file_(file),
      buffer_(new (std::nothrow) uint8_t[kCapacity]),
      position_(file.Position()),
      start_(file.Position()),
      fillSize_(kFirstFill) {}

bool BufferedInput::Fill() {
    start_ = position_;
    filled_ = 0;
    const int64_t got = file_.ReadAt(position_, buffer_.get(), fillSize_);
    fillSize_ = std::min(fillSize_ * 2, kCapacity);
    if (got <= 0)
        return false;
    filled_ = size_t(got);
    return true;
}

size_t BufferedInput::Read(void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        if (position_ >= start_ && position_ < start_ + filled_) {
            const size_t at = size_t(position_ - start_);
            const size_t take = std::min(length - done, filled_ - at);
            std::memcpy(out + done, buffer_.get() + at, take);
            done += take;
            position_ += take;
            continue;
        }
        // Block data as large as the buffer (or any read without one) goes straight to the
        // caller: copying it through would only add a copy.
        if (!buffer_ || length - done >= kCapacity) {
            const size_t want = length - done;
            const int64_t got = file_.ReadAt(position_, out + done, want);
            if (got > 0) {
                done += size_t(got);
                position_ += uint64_t(got);
            }
            break;  // ReadAt is short only at the end of the file
        }
        if (!Fill())
            break;
    }
    return done;
}

bool BufferedInput::Seek(uint64_t offset) {
    if (offset < start_ || offset > start_ + filled_)
        fillSize_ = kFirstFill;
    position_ = offset;
    return true;
}

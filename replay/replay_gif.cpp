#include "replay/replay_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace replay {

namespace {

// The smallest colour table that holds `count` colours: GIF tables have a
// power of two entries, at least two.
int32_t table_bits(size_t count) {
    // For 5 colours the loop passes 2 and 4 and stops at 8, giving 3 bits; a count of 0 or 1 gives
    // 1.
    int32_t bits = 1;
    while ((size_t{1} << bits) < count) {
        ++bits;
    }
    return bits;
}

// A table for giflib, which copies it; the caller frees it.
ColorMapObject* make_table(const std::vector<uint32_t>& colours) {
    const int32_t size = 1 << table_bits(colours.size());
    ColorMapObject* table = GifMakeMapObject(size, nullptr);
    if (table == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < size; ++i) {
        // Entries past the last colour are black: 5 colours make a table of 8 with three black
        // entries. The casts below keep the low three bytes of a colour and drop the top one.
        const uint32_t colour = i < static_cast<int32_t>(colours.size()) ? colours[i] : 0;
        table->Colors[i].Red = static_cast<GifByteType>(colour >> 16);
        table->Colors[i].Green = static_cast<GifByteType>(colour >> 8);
        table->Colors[i].Blue = static_cast<GifByteType>(colour);
    }
    return table;
}

}  // namespace

void GifAnimation::Palette::clear() {
    colours_.clear();
    // keys_ may keep old colours, since a slot counts as taken only while its value is not 0.
    std::fill(std::begin(values_), std::end(values_), int16_t{0});
}

int32_t GifAnimation::Palette::find(uint32_t colour) const {
    // Linear probing that wraps from slot 1023 to 0. Colours are never removed one at a time, so
    // an empty slot on the way proves the colour absent; at most 256 of the 1024 slots are filled,
    // so the search always ends.
    for (size_t slot = hash(colour);; slot = (slot + 1) & (slots - 1)) {
        if (values_[slot] == 0) {
            return -1;
        }
        if (keys_[slot] == colour) {
            return values_[slot] - 1;
        }
    }
}

int32_t GifAnimation::Palette::index_of(uint32_t colour) {
    size_t slot = hash(colour);
    for (; values_[slot] != 0; slot = (slot + 1) & (slots - 1)) {
        if (keys_[slot] == colour) {
            return values_[slot] - 1;
        }
    }
    // Tested only after the search, so that a full palette still finds the colours it holds.
    if (colours_.size() == 256) {
        return -1;
    }
    colours_.push_back(colour);
    keys_[slot] = colour;
    // The size after the push is the index plus one: the first colour stores 1 and returns 0,
    // which leaves 0 free to mark an empty slot.
    values_[slot] = static_cast<int16_t>(colours_.size());
    return static_cast<int32_t>(colours_.size()) - 1;
}

int GifAnimation::write_bytes(GifFileType* gif, const unsigned char* bytes, int count) {
    auto* self = static_cast<GifAnimation*>(gif->UserData);
    // Claiming the full count lets giflib go through its close as if the bytes had been written.
    if (self->discarding_) {
        return count;
    }
    const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), self->file_);
    // The errno of the first failure is kept, because later calls may overwrite it before
    // gif_error is asked.
    if (written != static_cast<size_t>(count) && !self->write_failed_) {
        self->write_failed_ = true;
        self->write_errno_ = errno;
    }
    return static_cast<int>(written);
}

std::string GifAnimation::gif_error(int code) const {
    // A noted write failure goes before giflib's code, which could say at most that a write
    // failed, not why.
    if (write_failed_) {
        return write_errno_ != 0 ? std::strerror(write_errno_) : "a write failed";
    }
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "the GIF encoder failed";
}

bool GifAnimation::begin(std::FILE* file, int32_t width, int32_t height, int32_t delay,
                         std::string& error) {
    // Has to come before discarding_ is reset: abandoning an animation still open sets that flag,
    // and the new one would then write nothing.
    abandon();
    file_ = file;
    discarding_ = false;
    write_failed_ = false;
    write_errno_ = 0;
    width_ = width;
    height_ = height;
    delay_ = delay;
    has_picture_ = false;
    previous_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Room for a whole page, so any changed rectangle fits without another resize.
    indices_.resize(previous_.size());
    int code = 0;
    // giflib keeps this pointer as UserData, where write_bytes finds it again.
    gif_ = EGifOpen(this, write_bytes, &code);
    if (gif_ == nullptr) {
        error = gif_error(code);
        return false;
    }
    // The graphic control blocks that carry the delays are GIF89's.
    EGifSetGifVersion(gif_, true);
    return true;
}

bool GifAnimation::put_picture(const uint32_t* pixels, const Rectangle& area, std::string& error) {
    // The first picture's colours become the whole animation's table; a later
    // picture with a colour the table lacks brings a table of its own.
    Palette* palette = &global_;
    bool own_table = false;
    local_.clear();
    uint8_t* out = indices_.data();
    // Most pixels have the colour of the one before them (the background
    // above all), whose index is already known.
    uint32_t last_colour = 0;
    int32_t last_index = -2;
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int32_t x = area.left; x < area.left + area.width; ++x) {
            if (row[x] != last_colour || last_index == -2) {
                last_colour = row[x];
                last_index = !has_picture_ ? global_.index_of(row[x]) : global_.find(row[x]);
            }
            const int32_t index = last_index;
            if (index < 0 && has_picture_ && !own_table) {
                own_table = true;
                palette = &local_;
            }
            if (index < 0 && !has_picture_) {
                error = "a page has more than 256 colours, more than a GIF picture holds";
                return false;
            }
            *out++ = static_cast<uint8_t>(index);
        }
    }
    if (own_table) {
        out = indices_.data();
        for (int32_t y = area.top; y < area.top + area.height; ++y) {
            const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width_);
            for (int32_t x = area.left; x < area.left + area.width; ++x) {
                const int32_t index = local_.index_of(row[x]);
                if (index < 0) {
                    error = "a page has more than 256 colours, more than a GIF picture holds";
                    return false;
                }
                *out++ = static_cast<uint8_t>(index);
            }
        }
    }

    ColorMapObject* table = make_table(palette->colours());
    if (table == nullptr) {
        error = gif_error(E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    int status = GIF_OK;
    if (!has_picture_) {
        status = EGifPutScreenDesc(gif_, width_, height_, 8, 0, table);
        // The application block that makes browsers loop the animation.
        static const GifByteType loop_name[] = "NETSCAPE2.0";
        static const GifByteType loop_for_ever[] = {1, 0, 0};
        if (status == GIF_OK) {
            status = EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
        }
        if (status == GIF_OK) {
            status = EGifPutExtensionBlock(gif_, 11, loop_name);
        }
        if (status == GIF_OK) {
            status = EGifPutExtensionBlock(gif_, 3, loop_for_ever);
        }
        if (status == GIF_OK) {
            status = EGifPutExtensionTrailer(gif_);
        }
    }
    // Each picture stays in place under the next, which covers only what
    // changed.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extension_size = EGifGCBToExtension(&control, extension);
    if (status == GIF_OK) {
        status = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size),
                                  extension);
    }
    if (status == GIF_OK && !own_table && gif_->Image.ColorMap != nullptr) {
        // giflib lets go of the last picture's own table, without freeing it,
        // when the next picture has none.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    if (status == GIF_OK) {
        status = EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false,
                                  own_table ? table : nullptr);
    }
    GifFreeMapObject(table);
    if (status == GIF_OK) {
        status = EGifPutLine(gif_, indices_.data(), area.width * area.height);
    }
    if (status != GIF_OK) {
        error = gif_error(gif_->Error);
        return false;
    }
    return true;
}

bool GifAnimation::add(const uint32_t* pixels, std::string& error) {
    Rectangle area{0, 0, width_, height_};
    if (has_picture_) {
        // The smallest rectangle around every pixel that changed. An unchanged
        // page still needs a picture of its own to keep the time: one pixel.
        // The first and last changed rows are found by comparing whole rows;
        // in the rows between them only the columns outside the rectangle
        // found so far are looked at, and those soon run out.
        const size_t row_bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
        auto now_row = [&](int32_t y) { return pixels + static_cast<size_t>(y) * width_; };
        auto before_row = [&](int32_t y) {
            return previous_.data() + static_cast<size_t>(y) * width_;
        };
        int32_t top = 0;
        while (top < height_ && std::memcmp(now_row(top), before_row(top), row_bytes) == 0) {
            ++top;
        }
        int32_t bottom = height_ - 1;
        while (bottom > top && std::memcmp(now_row(bottom), before_row(bottom), row_bytes) == 0) {
            --bottom;
        }
        int32_t left = width_, right = -1;
        for (int32_t y = top; y <= bottom && top < height_; ++y) {
            const uint32_t* now = now_row(y);
            const uint32_t* before = before_row(y);
            // Sixteen pixels at a time, then pixel by pixel.
            constexpr int32_t run = 16;
            int32_t x = 0;
            while (x + run <= left && std::memcmp(now + x, before + x, sizeof *now * run) == 0) {
                x += run;
            }
            while (x < left && now[x] == before[x]) {
                ++x;
            }
            left = x;
            x = width_ - 1;
            while (x - run >= right &&
                   std::memcmp(now + x - run + 1, before + x - run + 1, sizeof *now * run) == 0) {
                x -= run;
            }
            while (x > right && now[x] == before[x]) {
                --x;
            }
            right = x;
        }
        area = right < 0 ? Rectangle{0, 0, 1, 1}
                         : Rectangle{left, top, right - left + 1, bottom - top + 1};
    } else {
        global_.clear();
    }
    if (!put_picture(pixels, area, error)) {
        return false;
    }
    // Outside the rectangle the page is what it was.
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width_);
        std::copy(pixels + row + area.left, pixels + row + area.left + area.width,
                  previous_.begin() + static_cast<ptrdiff_t>(row + area.left));
    }
    has_picture_ = true;
    return true;
}

bool GifAnimation::finish(std::string& error) {
    if (gif_ == nullptr || !has_picture_) {
        error = "the animation has no picture";
        return false;
    }
    int code = 0;
    const int status = EGifCloseFile(gif_, &code);
    // The close lets go of the encoder even when it fails, so the pointer is dropped before the
    // status is looked at; otherwise the destructor would close it again.
    gif_ = nullptr;
    // Closing does not report a failed write of the trailer it writes.
    if (status != GIF_OK || write_failed_) {
        error = gif_error(code);
        return false;
    }
    return true;
}

void GifAnimation::abandon() {
    // Does nothing when no encoder is open, so begin and the destructor can call it whatever came
    // before. The result of the close is ignored, as the animation is being given up.
    if (gif_ != nullptr) {
        // Closing writes the trailer; nothing of it reaches the stream now.
        discarding_ = true;
        int code = 0;
        EGifCloseFile(gif_, &code);
        gif_ = nullptr;
    }
}

}  // namespace replay

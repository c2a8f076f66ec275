// An animated GIF of pages, written picture by picture into a stream that
// stays the caller's. Lossless: the programs draw in a handful of colours, so
// every picture holds its page's colours exactly (a picture of more than 256
// colours is refused, never approximated). After the first picture only the
// rectangle that changed is stored, over the picture before it, so that a
// decoder that lays each picture over the last shows every page as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GifFileType;

namespace replay {

class GifAnimation {
   public:
    GifAnimation() = default;
    ~GifAnimation() { abandon(); }
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Starts an animation of width x height pages that loops for ever, each
    // picture shown for `delay` hundredths of a second. False with `error`
    // saying why (without the file's name).
    bool begin(std::FILE* file, int32_t width, int32_t height, int32_t delay, std::string& error);
    // The next picture: `pixels` is a page of 0xAARRGGBB values, row by row.
    bool add(const uint32_t* pixels, std::string& error);
    // Ends the animation; the stream is left to the caller to flush and close.
    bool finish(std::string& error);
    // After a failure elsewhere: lets go of the animation, writing nothing more.
    void abandon();

   private:
    // The colours of part of a page, each given an index in first-seen order.
    class Palette {
       public:
        void clear();
        // The index of `colour`, adding it; -1 once 256 colours are taken.
        int32_t index_of(uint32_t colour);
        // The index of `colour`, or -1 when it is not here.
        int32_t find(uint32_t colour) const;
        const std::vector<uint32_t>& colours() const { return colours_; }

       private:
        static constexpr size_t slots = 1024;  // a power of two, well above 256
        static size_t hash(uint32_t colour) { return (colour * 2654435761u) >> 22; }
        std::vector<uint32_t> colours_;
        uint32_t keys_[slots] = {};
        int16_t values_[slots] = {};  // index + 1; 0 for an empty slot
    };

    struct Rectangle {
        int32_t left, top, width, height;
    };

    bool put_picture(const uint32_t* pixels, const Rectangle& area, std::string& error);
    std::string gif_error(int code) const;
    static int write_bytes(GifFileType* gif, const unsigned char* bytes, int count);

    GifFileType* gif_ = nullptr;
    std::FILE* file_ = nullptr;
    bool discarding_ = false;
    bool write_failed_ = false;
    int write_errno_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t delay_ = 0;
    bool has_picture_ = false;
    std::vector<uint32_t> previous_;  // the page of the last picture
    std::vector<uint8_t> indices_;    // the picture's pixels as palette indices
    Palette global_;                  // the first picture's colours, for all that fit them
    Palette local_;
};

}  // namespace replay

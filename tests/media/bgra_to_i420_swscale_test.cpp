// Our BGRA to I420 conversion against libswscale's (BICUBIC at equal sizes, its default BT.601
// limited-range matrix: what the encoders converted with before), on pictures like those hosts
// write: smooth gradients with fine noise, and hard-edged colour bars with text-like detail. Luma
// takes the same weights; chroma differs only in the vertical filter (a 2 x 2 mean against the
// scaler's bicubic taps), so the planes must stay within a small difference and a high PSNR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "media/bgra_to_i420.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace zep::media {
namespace {

struct Plane {
    std::vector<std::uint8_t> ours, theirs;
};

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += double(a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

std::vector<std::uint8_t> Gradients(int w, int h) {
    std::mt19937 random(3);
    std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p[(std::size_t(y) * w + x) * 4];
            const int noise = int(random() % 9) - 4;
            px[0] = std::uint8_t(std::clamp(255 * x / w + noise, 0, 255));
            px[1] = std::uint8_t(std::clamp(255 * y / h - noise, 0, 255));
            px[2] =
                std::uint8_t(std::clamp(128 + int(100 * std::sin((x + y) / 23.0)) + noise, 0, 255));
            px[3] = 255;
        }
    }
    return p;
}

std::vector<std::uint8_t> Bars(int w, int h) {
    static const std::uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0},
                                             {0, 255, 0},     {255, 0, 255}, {0, 0, 255},
                                             {255, 0, 0},     {0, 0, 0}};
    std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p[(std::size_t(y) * w + x) * 4];
            const std::uint8_t* bar = kBars[x * 8 / w];
            // Thin grey strokes, two pixels wide, over the lower third.
            const bool stroke = y > 2 * h / 3 && (x / 2 + y / 3) % 7 == 0;
            for (int c = 0; c < 3; ++c)
                px[c] = stroke ? 128 : bar[c];
            px[3] = 255;
        }
    }
    return p;
}

void Compare(const std::string& name, const std::vector<std::uint8_t>& picture, int w, int h,
             double minimumPsnr, int lumaMost, int chromaMost) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    Plane planes[3];
    planes[0].ours.resize(std::size_t(w) * h);
    planes[1].ours.resize(std::size_t(cw) * ch);
    planes[2].ours.resize(std::size_t(cw) * ch);
    for (Plane& plane : planes)
        plane.theirs.resize(plane.ours.size());
    ASSERT_TRUE(ConvertBgraToI420(
        picture.data(), w * 4, w, h,
        {planes[0].ours.data(), planes[1].ours.data(), planes[2].ours.data(), w, cw, cw}));

    SwsContext* scaler = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr);
    ASSERT_NE(scaler, nullptr);
    const std::uint8_t* source[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {w * 4, 0, 0, 0};
    std::uint8_t* destination[4] = {planes[0].theirs.data(), planes[1].theirs.data(),
                                    planes[2].theirs.data(), nullptr};
    const int destinationStride[4] = {w, cw, cw, 0};
    const int rows = sws_scale(scaler, source, sourceStride, 0, h, destination, destinationStride);
    sws_freeContext(scaler);
    ASSERT_EQ(rows, h);

    // At an odd width the scaler's last chroma column also takes the pixel after the row's end
    // (the next row's first): leave that column out of the comparison.
    if (w % 2) {
        for (int i = 1; i < 3; ++i) {
            for (int y = 0; y < ch; ++y)
                planes[i].ours[std::size_t(y) * cw + cw - 1] =
                    planes[i].theirs[std::size_t(y) * cw + cw - 1];
        }
    }
    const char* names[3] = {"Y", "U", "V"};
    for (int i = 0; i < 3; ++i) {
        const double psnr = Psnr(planes[i].ours, planes[i].theirs);
        const int most = MaxDifference(planes[i].ours, planes[i].theirs);
        EXPECT_GE(psnr, minimumPsnr) << name << " " << names[i];
        EXPECT_LE(most, i == 0 ? lumaMost : chromaMost) << name << " " << names[i];
        std::printf("%s %s: PSNR %.1f dB, largest difference %d\n", name.c_str(), names[i], psnr,
                    most);
    }
}

TEST(BgraToI420SwscaleTest, MatchesTheScalerOnSmoothPictures) {
    Compare("gradients 640x480", Gradients(640, 480), 640, 480, 45, 1, 4);
    Compare("gradients 322x242", Gradients(322, 242), 322, 242, 45, 1, 4);
    Compare("gradients 321x241", Gradients(321, 241), 321, 241, 45, 1, 4);
}

TEST(BgraToI420SwscaleTest, StaysCloseToTheScalerAtHardEdges) {
    Compare("bars 640x480", Bars(640, 480), 640, 480, 45, 1, 10);
    Compare("bars 176x144", Bars(176, 144), 176, 144, 45, 1, 10);
}

}  // namespace
}  // namespace zep::media

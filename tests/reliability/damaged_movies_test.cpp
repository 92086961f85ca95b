// Damaged movies by the thousand: every recipe of make_damage_recipes.py (truncations at every atom
// boundary and inside the tables, counts and sizes of 0, 1, 0x7FFFFFFF and 0xFFFFFFFF, chunk
// offsets past the end, sample sizes past their chunk, zeroed and random media, a second "moov",
// atoms nested 10000 deep) applied to every fixture movie and real-world movie. Each damaged movie
// either fails to open with one of the component's errors (its HRESULT and its text in the error
// object) or opens and reads to its end: every frame at the track size and at another size, all of
// the sound, seeks. Under the sanitizers this also catches reads out of bounds, leaks, and (with
// the allocation limit the test runs under) allocations a movie of this size cannot justify.
// Several objects work at once, each on its own thread in its own apartment.
//
// ZEP_DAMAGED_EVERY=N takes every Nth recipe only, from the one numbered ZEP_DAMAGED_FIRST (0 by
// default; the configurations of the test suite take different shares), ZEP_DAMAGED_MATCH=TEXT
// those whose movie or case name holds TEXT, ZEP_DAMAGED_KEEP=FOLDER keeps each damaged movie
// there (to replay one), and ZEP_DAMAGED_LIST=FILE writes each movie's outcome to FILE, one line a
// recipe (movie, case, "opened" or the failure).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_components.h"
#include "component/create_quicktime_file.h"
#include "damage_recipe.h"
#include "movie_walk.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "shared_media.h"

namespace zep::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct ErrorReport {
    GUID interfaceId{};
    std::string text;
};

ErrorReport TakeError() {
    ErrorReport report;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return report;
    info->GetGUID(&report.interfaceId);
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)))
        report.text = Bstr::Adopt(description).ToUtf8();
    return report;
}

// The component's failures of OpenFile: its HRESULTs with the texts each may carry, or the failure
// of a codec component passed on with that component's interface and description.
bool IsComponentError(HRESULT hr, const ErrorReport& error) {
    if ((IsEqualGUID(error.interfaceId, codecs::IID_VideoCodecComponent) ||
         IsEqualGUID(error.interfaceId, codecs::IID_AudioCodecComponent)) &&
        !error.text.empty())
        return true;
    const std::string& text = error.text;
    static const std::multimap<unsigned, std::string> errors = {
        {0x80040300u, "Unexpected error."},         {0x80040302u, "Memory error."},
        {0x80040303u, "File access error."},        {0x80040303u, "File format error."},
        {0x80040305u, "Video format unsupported."}, {0x80040306u, "Audio format unsupported."},
        {0x8004030Au, "Invalid operation."},        {0x8004030Du, "Control not installed."}};
    auto [first, last] = errors.equal_range(static_cast<unsigned>(hr));
    return std::any_of(first, last, [&](const auto& row) { return row.second == text; });
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

struct Tally {
    std::mutex lock;
    std::vector<std::string> faults;
    std::map<std::string, int> outcomes;  // "opened", or the HRESULT and text of the failure
    std::vector<std::string> listing;     // one line a recipe, for ZEP_DAMAGED_LIST
    double slowest = 0;
    std::string slowestName;
    long frames = 0, samples = 0;
};

// Walks the recipes from next on, one at a time, with one object on this thread.
void Worker(const std::vector<const DamageRecipe*>& recipes, std::atomic<std::size_t>& next,
            int index, Tally& tally) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        ComPtr<IQuickTimeFile> file;
        if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) {
            std::lock_guard<std::mutex> hold(tally.lock);
            tally.faults.push_back("no QuickTimeFile object");
            CoUninitialize();
            return;
        }
        const std::string scratch =
            BuildDir() + "/fixtures/damaged/scratch-" + std::to_string(index) + ".mov";
        const std::string keep = Env("ZEP_DAMAGED_KEEP");
        const bool listing = !Env("ZEP_DAMAGED_LIST").empty();
        std::string sourceName;
        Bytes source;
        WalkLimits limits;
        limits.framesPerPass = 20000;
        limits.soundReads = 20000;
        for (std::size_t i; (i = next++) < recipes.size();) {
            const DamageRecipe& recipe = *recipes[i];
            const std::string name = recipe.movie + " " + recipe.name;
            if (recipe.movie != sourceName) {
                source = ReadAll(recipe.movie);
                sourceName = recipe.movie;
            }
            auto damaged = recipe.Apply(source);
            std::string fault;
            if (source.empty()) {
                fault = "the movie is missing";
            } else if (!damaged) {
                fault = "the recipe does not apply";
            } else if (!WriteAll(scratch, *damaged)) {
                fault = "cannot write " + scratch;
            }
            if (!fault.empty()) {
                std::lock_guard<std::mutex> hold(tally.lock);
                tally.faults.push_back(name + ": " + fault);
                continue;
            }
            if (!keep.empty()) {
                std::string file = recipe.movie.substr(recipe.movie.find_last_of("/\\") + 1);
                WriteAll(keep + "/" + file + "--" + recipe.name + ".mov", *damaged);
            }
            const auto started = std::chrono::steady_clock::now();
            const WalkResult walk = WalkMovie(file.Get(), scratch, limits);
            const ErrorReport error = FAILED(walk.opened) ? TakeError() : ErrorReport{};
            const std::string& text = error.text;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

            std::lock_guard<std::mutex> hold(tally.lock);
            if (listing)
                tally.listing.push_back(
                    recipe.movie + "\t" + recipe.name + "\t" +
                    (FAILED(walk.opened) ? Hex(walk.opened) + " " + text : std::string("opened")));
            if (FAILED(walk.opened)) {
                ++tally.outcomes[Hex(walk.opened) + " " + text];
                if (!IsComponentError(walk.opened, error))
                    tally.faults.push_back(name + ": OpenFile failed with " + Hex(walk.opened) +
                                           " \"" + text + "\", not one of the component's errors");
            } else {
                ++tally.outcomes["opened"];
                tally.frames += walk.frames;
                tally.samples += walk.samples;
                if (!walk.ended)
                    tally.faults.push_back(name + ": the frames or the sound do not end");
                if (walk.trackFrames > walk.framesCount)
                    tally.faults.push_back(name + ": " + std::to_string(walk.trackFrames) +
                                           " frames read of " + std::to_string(walk.framesCount));
            }
            if (seconds > tally.slowest) {
                tally.slowest = seconds;
                tally.slowestName = name;
            }
            if (seconds > 60)
                tally.faults.push_back(name + ": took " + std::to_string(seconds) + " s");
        }
        std::remove(scratch.c_str());
    }
    CoUninitialize();
}

TEST(DamagedMovies, OpenWithTheComponentsErrorOrReadToTheirEnd) {
    const std::vector<DamageRecipe> all =
        LoadDamageRecipes(BuildDir() + "/fixtures/damaged/recipes.txt");
    ASSERT_GT(all.size(), 1000u) << "the recipes are made by the damaged_movies_fixtures test";
    const long every = std::max(1L, std::atol(Env("ZEP_DAMAGED_EVERY").c_str()));
    const long first = std::atol(Env("ZEP_DAMAGED_FIRST").c_str()) % every;
    const std::string match = Env("ZEP_DAMAGED_MATCH");
    std::vector<const DamageRecipe*> chosen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string name = all[i].movie + " " + all[i].name;
        if (!match.empty() ? name.find(match) != std::string::npos
                           : static_cast<long>(i % every) == first)
            chosen.push_back(&all[i]);
    }
    ASSERT_FALSE(chosen.empty());

    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::atomic<std::size_t> next{0};
    Tally tally;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(Worker, std::cref(chosen), std::ref(next), static_cast<int>(t),
                             std::ref(tally));
    for (std::thread& w : workers)
        w.join();

    for (std::size_t i = 0; i < tally.faults.size() && i < 60; ++i)
        ADD_FAILURE() << tally.faults[i];
    EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " faults";
    EXPECT_GT(tally.outcomes["opened"], static_cast<int>(chosen.size() / 10))
        << "most damage should still leave movies that open";
    if (const std::string list = Env("ZEP_DAMAGED_LIST"); !list.empty()) {
        std::sort(tally.listing.begin(), tally.listing.end());
        std::ofstream out(list);
        for (const std::string& line : tally.listing)
            out << line << "\n";
    }
    std::string outcomes;
    for (const auto& [outcome, count] : tally.outcomes)
        outcomes += outcome + ": " + std::to_string(count) + "; ";
    std::printf(
        "%zu damaged movies on %u threads; %s%ld frames, %ld samples; slowest %.2f s (%s)\n",
        chosen.size(), threads, outcomes.c_str(), tally.frames, tally.samples, tally.slowest,
        tally.slowestName.c_str());
    RecordProperty("movies", static_cast<int>(chosen.size()));
    RecordProperty("opened", tally.outcomes["opened"]);
}

}  // namespace
}  // namespace zep::test

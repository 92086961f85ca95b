// The reading soak: CYCLES cycles of open, read everything (every frame at two sizes, all of the
// sound), seek, close, on each of THREADS objects, each on its own thread in its own apartment,
// going round the movies named. Prints the process's resident memory, its open handles (file
// descriptors on Linux, kernel handles on Windows) and the files in the temporary folder when every
// object has done 1, 100, 1000, 10000 (and CYCLES) cycles, so that growth shows. scripts/soak runs
// it, on Linux and (built for Windows) under Wine. With ZEP_SOAK_GROWTH=N in the environment it
// also fails when the handles or the temporary files at the end exceed those after the first
// cycle by more than N (the suite's short runs: a leak of one a cycle shows as many). On Windows,
// ZEP_SOAK_MTA=1 puts every other thread in the multithreaded apartment, with an object made by
// class activation from the registered server: its calls reach the object through COM's proxies
// in the apartment COM hosts it in, and its pictures come through ReadVideo (a proxy cannot pass
// ReadVideoFast's descriptor behind a byte pointer).
//
//   reading_soak CYCLES THREADS MOVIE...
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "movie_walk.h"
#include "own_temporary_folder.h"
#include "platform/com_ptr.h"
#include "process_figures.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: reading_soak CYCLES THREADS MOVIE...\n");
        return 2;
    }
    // The suite's runs under Wine count the files of a temporary folder of their own.
    if (!zep::test::UseOwnTemporaryFolder()) return 2;
    const long cycles = std::atol(argv[1]);
    const int threads = std::max(1, std::atoi(argv[2]));
    const std::vector<std::string> movies(argv + 3, argv + argc);
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();

    std::vector<std::atomic<long>> done(static_cast<std::size_t>(threads));
    std::atomic<long> failures{0};
    std::vector<std::thread> workers;
    const auto started = std::chrono::steady_clock::now();
#ifdef _WIN32
    const char* mta = std::getenv("ZEP_SOAK_MTA");
    const bool someInTheMta = mta && *mta == '1';
#else
    const bool someInTheMta = false;
#endif
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const bool inTheMta = someInTheMta && t % 2 == 1;
            CoInitializeEx(nullptr, inTheMta ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
            {
                zep::ComPtr<zep::IQuickTimeFile> file;
                HRESULT made = E_FAIL;
                zep::test::WalkLimits limits;
                if (inTheMta) {
                    made = CoCreateInstance(zep::kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                                            zep::kIidIQuickTimeFile, file.PutVoid());
                    limits.handedOver = true;
                } else {
                    made =
                        zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid());
                }
                if (SUCCEEDED(made)) {
                    for (long c = 0; c < cycles; ++c) {
                        const std::string& movie =
                            movies[static_cast<std::size_t>(c + t) % movies.size()];
                        const zep::test::WalkResult walk =
                            zep::test::WalkMovie(file.Get(), movie, limits);
                        if (FAILED(walk.opened) || walk.frames == 0 || !walk.ended) ++failures;
                        ++done[static_cast<std::size_t>(t)];
                    }
                } else {
                    std::fprintf(stderr, "thread %d: no object (0x%08lx)\n", t,
                                 static_cast<unsigned long>(made));
                    failures += cycles;
                    done[static_cast<std::size_t>(t)] = cycles;
                }
            }
            CoUninitialize();
        });
    }
    std::vector<long> marks = {1, 100, 1000, 10000};
    marks.erase(std::remove_if(marks.begin(), marks.end(), [&](long m) { return m >= cycles; }),
                marks.end());
    marks.push_back(cycles);
    std::printf("%ld cycles on %d object(s)%s, %zu movie(s); temporary folder %s\n", cycles,
                threads, someInTheMta ? " (every other in the MTA, through proxies)" : "",
                movies.size(), temporary.string().c_str());
    std::printf("%10s %12s %8s %16s %10s\n", "cycles", "rss KiB", zep::test::HandlesName(),
                "temporary files", "seconds");
    long firstHandles = -1, lastHandles = -1, firstFiles = -1, lastFiles = -1;
    for (long mark : marks) {
        for (;;) {
            long least = cycles;
            for (auto& d : done)
                least = std::min(least, d.load());
            if (least >= mark) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        lastHandles = zep::test::OpenHandles();
        lastFiles = zep::test::CountEntries(temporary);
        if (firstHandles < 0) {
            firstHandles = lastHandles;
            firstFiles = lastFiles;
        }
        std::printf("%10ld %12ld %8ld %16ld %10.1f\n", mark, zep::test::ResidentKiB(), lastHandles,
                    lastFiles, seconds);
        std::fflush(stdout);
    }
    for (std::thread& w : workers)
        w.join();
    std::printf("failed cycles: %ld\n", failures.load());
    if (const char* growth = std::getenv("ZEP_SOAK_GROWTH")) {
        const long allowed = std::atol(growth);
        if (lastHandles > firstHandles + allowed || lastFiles > firstFiles + allowed) {
            std::printf("grown past %ld: %ld to %ld handles, %ld to %ld temporary files\n", allowed,
                        firstHandles, lastHandles, firstFiles, lastFiles);
            return 1;
        }
    }
    return failures ? 1 : 0;
}

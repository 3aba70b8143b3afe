// Faults of the game's modules that the fuzz targets of fuzz/ found, each
// pinned here by the small input that showed it.
#include "level.h"

#include "allegro_start.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FuzzFoundLevel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::MEMORY_BITMAPS); }
    ktest::TempDir dir;
};

// Monsters start half a row above their cell, often in rock, and the
// collision step pushes them out one pixel at a time: on a grid of 1000
// columns of 4096-pixel tiles the first logic step ran for minutes. A grid is
// at most LEVEL_MAX_PIXELS pixels a side.
TEST_F(FuzzFoundLevel, LevelsTooManyPixelsAcrossAreRefused) {
    const struct {
        const char *header;
        bool loads;
    } cases[] = {
        {"1000 13 0 0 0 4096 4096", false},
        {"21 17 0 0 0 32 4096", false},
        {"2048 13 0 0 0 32 32", true}, // exactly LEVEL_MAX_PIXELS wide
        {"21 16 0 0 0 32 4096", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        ktest::LogCapture log(LOG_ERR);
        const std::string path = dir.write("level.txt", std::string(c.header) + "\n");
        LEVEL *lvl = load_level(path.c_str(), "r.txt", 1280, 800);
        EXPECT_EQ(lvl != nullptr, c.loads);
        EXPECT_EQ(log.contains("refused"), !c.loads);
        if (lvl)
            free_level(&lvl);
    }
}

} // namespace

// Level files and cave generation: header parsing and its bounds, tile
// bitmaps, the shape of the generated cave, the monsters, determinism, and
// the game's own level data.
#include "empty_bitmap.h"
#include "game_test_level_fixture.h"
#include "support.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct LoadedLevel {
    LEVEL *lvl = nullptr;
    explicit LoadedLevel(LEVEL *l) : lvl(l) {}
    ~LoadedLevel() {
        if (lvl)
            free_level(&lvl);
    }
    LoadedLevel(const LoadedLevel &) = delete;
    LoadedLevel &operator=(const LoadedLevel &) = delete;
};

class LevelFile : public ::testing::Test {
  protected:
    void SetUp() override { ltest::start_game_allegro(ktest::MEMORY_BITMAPS); }
    ktest::TempDir dir;

    LEVEL *load(const std::string &content, int seed = 1) {
        std::string path = dir.write("level.txt", content);
        srand(seed);
        return load_level(path.c_str(), "no/such/ressources.txt", 1280, 800);
    }
};

std::string count_line(const std::vector<std::string> &msgs, const std::string &prefix) {
    for (const auto &m : msgs)
        if (m.rfind(prefix, 0) == 0)
            return m;
    return "";
}

struct HeaderCase {
    const char *header;
    bool loads;
    const char *params; // the "Level parameters" line
};

TEST_F(LevelFile, HeaderIsParsedAndItsBoundsAreEnforced) {
    const HeaderCase cases[] = {
        {"40 20 7 8 9 32 16", true, "Level parameters: 40 20 7 8 9 32 16"},
        {"  21\t13 0 0 0 1 1   trailing words", true, "Level parameters: 21 13 0 0 0 1 1"},
        {"+30 13 0 0 0 8 8", true, "Level parameters: 30 13 0 0 0 8 8"},
        // only the sizes: the tile sizes stay 0, which cannot make a level
        {"40 20", false, "Level parameters: 40 20 0 0 0 0 0"},
        {"40 20 1 2 x 32 32", false, "Level parameters: 40 20 1 2 0 0 0"},
        {"", false, "Level parameters: 0 0 0 0 0 0 0"},
        {"abc", false, "Level parameters: 0 0 0 0 0 0 0"},
        {"20 20 0 0 0 32 32", false, "Level parameters: 20 20 0 0 0 32 32"},
        {"40 4 0 0 0 32 32", false, "Level parameters: 40 4 0 0 0 32 32"},
        {"-40 20 0 0 0 32 32", false, "Level parameters: -40 20 0 0 0 32 32"},
        {"40 20 0 0 0 -32 32", false, "Level parameters: 40 20 0 0 0 -32 32"},
        {"40 20 0 0 0 32 0", false, "Level parameters: 40 20 0 0 0 32 0"},
        {"40 20 0 0 0 4097 32", false, "Level parameters: 40 20 0 0 0 4097 32"},
        // w * h overflows an int; each alone is within its bound
        {"100000 100000 0 0 0 32 32", false, "Level parameters: 100000 100000 0 0 0 32 32"},
        {"100001 20 0 0 0 32 32", false, "Level parameters: 100001 20 0 0 0 32 32"},
        {"99999999999999999999 20 0 0 0 32 32", false, "Level parameters: 2147483647 20 0 0 0 32 32"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        ktest::LogCapture log;
        LoadedLevel level(load(std::string(c.header) + "\n"));
        auto msgs = log.messages();
        EXPECT_EQ(count_line(msgs, "Level parameters:"), c.params);
        EXPECT_EQ(level.lvl != nullptr, c.loads);
        EXPECT_EQ(log.contains("refused"), !c.loads);
        if (!level.lvl)
            continue;
        int v[7] = {};
        sscanf(c.params, "Level parameters: %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
               &v[6]);
        EXPECT_EQ(level.lvl->w, v[0]);
        EXPECT_EQ(level.lvl->h, v[1]);
        EXPECT_EQ(level.lvl->tilew, v[5]);
        EXPECT_EQ(level.lvl->tileh, v[6]);
        EXPECT_EQ(level.lvl->native_w, 1280);
        EXPECT_EQ(level.lvl->native_h, 800);
        EXPECT_EQ(level.lvl->exitx, 0);
        EXPECT_EQ(level.lvl->exity, 0);
        EXPECT_EQ(level.lvl->startx, 2.0 * v[5]);
        EXPECT_EQ(level.lvl->starty, 10.0 * v[6]);
        EXPECT_NE(count_line(msgs, "Level " + dir.file("level.txt") + " loaded"), "");
        EXPECT_NE(count_line(msgs, "Loading ressources from config no/such/ressources.txt"), "");
    }
}

TEST_F(LevelFile, MissingFileIsReported) {
    ktest::LogCapture log;
    std::string path = dir.file("absent.txt");
    EXPECT_EQ(load_level(path.c_str(), "r.txt", 1280, 800), nullptr);
    EXPECT_EQ(count_line(log.messages(), path + " not found"), path + " not found");
    EXPECT_EQ(load_level(nullptr, "r.txt", 1280, 800), nullptr);
}

TEST_F(LevelFile, TileBitmapsAreLoadedInFileOrderAndBadPathsLeaveNull) {
    ALLEGRO_BITMAP *bmp = al_create_bitmap(16, 48);
    ASSERT_NE(bmp, nullptr);
    std::string good = dir.file("tile.png");
    ASSERT_TRUE(al_save_bitmap(good.c_str(), bmp));
    al_destroy_bitmap(bmp);
    std::string bad = dir.file("nothing.png");
    std::string junk = dir.write("junk.png", "not an image");

    {
        ktest::LogCapture log;
        LoadedLevel level(load("30 13 0 0 0 32 32\n" + bad + "\n" + junk + " " + good + "\n" + good + "\n"));
        ASSERT_NE(level.lvl, nullptr);
        EXPECT_EQ(level.lvl->tiles[0], nullptr);
        EXPECT_EQ(level.lvl->tiles[1], nullptr);
        ASSERT_NE(level.lvl->tiles[2], nullptr);
        ASSERT_NE(level.lvl->tiles[3], nullptr);
        EXPECT_EQ(al_get_bitmap_width(level.lvl->tiles[3]), 16);
        EXPECT_EQ(al_get_bitmap_height(level.lvl->tiles[3]), 48);
        auto msgs = log.messages();
        EXPECT_NE(count_line(msgs, "loading tile bmp " + bad), "");
        EXPECT_NE(count_line(msgs, "could not load tile bmp " + bad), "");
        EXPECT_NE(count_line(msgs, "could not load tile bmp " + junk), "");
        EXPECT_EQ(count_line(msgs, "could not load tile bmp " + good), "");
    }
    {
        // two words only: the last two slots have no path
        ktest::LogCapture log;
        LoadedLevel level(load("30 13 0 0 0 32 32\n" + good + " " + good));
        ASSERT_NE(level.lvl, nullptr);
        EXPECT_NE(level.lvl->tiles[1], nullptr);
        EXPECT_EQ(level.lvl->tiles[2], nullptr);
        EXPECT_EQ(level.lvl->tiles[3], nullptr);
        EXPECT_TRUE(log.contains("no path for tile bmp 3"));
    }
}

// Shape facts that hold for every generated cave.
void expect_cave_shape(const LEVEL *lvl) {
    const int w = lvl->w, h = lvl->h;
    int carved_last = 0;
    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++) {
            const int c = lvl->cells[x][y];
            int want = c == CELL_EMPTY ? CELL_EMPTY : CELL_ROCK; // carved or not
            if (x == 0 || y == 0 || y == h - 1)
                want = CELL_ROCK;
            else if (x == 1)
                want = CELL_EMPTY;
            else if (x == w - 2)
                want = CELL_EXIT;
            else if (y == 1 || y == h - 2)
                want = CELL_ROCK; // never carved
            ASSERT_EQ(c, want) << x << "," << y;
            if (x == w - 1 && c == CELL_EMPTY)
                carved_last++;
        }
    }
    EXPECT_GT(carved_last, 0) << "the last column is carved";
}

void expect_monsters(const LEVEL *lvl) {
    ASSERT_NE(lvl->monster_list, nullptr);
    EXPECT_EQ(lvl->monster_list->nb_items, LEVEL_NB_MONSTERS);
    for (LIST_NODE *n = lvl->monster_list->start; n; n = n->next) {
        const MONSTER *m = (const MONSTER *)n->ptr;
        EXPECT_EQ(m->attr.life, 100);
        EXPECT_EQ(m->attr.type, AGRESSIVE_MONSTER);
        EXPECT_EQ(m->attr.action, ACTION_MOVE);
        EXPECT_EQ(m->attr.xp, 0);
        EXPECT_EQ(m->action, 0);
        EXPECT_EQ(m->physics.sz, 15);
        EXPECT_EQ(m->physics.can_jump, 1);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(m->physics.speed[i], 0);
            EXPECT_EQ(m->physics.acceleration[i], 0);
            EXPECT_EQ(m->physics.orientation[i], 0);
        }
        EXPECT_EQ(m->physics.position[2], 0);
        // centre of column x, centre of the row above the chosen empty cell y
        const double fx = (m->physics.position[0] - lvl->tilew / 2.0) / lvl->tilew;
        const double fy = (m->physics.position[1] + lvl->tileh / 2.0) / lvl->tileh;
        const int x = (int)fx, y = (int)fy;
        ASSERT_EQ(fx, x);
        ASSERT_EQ(fy, y);
        ASSERT_GE(x, 20);
        ASSERT_LT(x, lvl->w);
        ASSERT_GE(y, 1);
        ASSERT_LE(y, lvl->h - 2);
        ASSERT_EQ(lvl->cells[x][y], CELL_EMPTY) << x << "," << y;
    }
}

TEST_F(LevelFile, GeneratedCaveHasItsCorridorTunnelsExitAndMonsters) {
    for (const char *header :
         {"60 30 0 0 0 32 32", "21 13 0 0 0 8 8", "200 13 0 0 0 16 24", "25 101 0 0 0 32 32"}) {
        SCOPED_TRACE(header);
        LoadedLevel level(load(std::string(header) + "\n"));
        ASSERT_NE(level.lvl, nullptr);
        expect_cave_shape(level.lvl);
        expect_monsters(level.lvl);
    }
}

TEST_F(LevelFile, SmallestCaveHasItsMonstersInColumnTwenty) {
    // 21 columns: only column 20 can hold monsters, so all of them stand in it
    LoadedLevel level(load("21 13 0 0 0 32 32\n"));
    ASSERT_NE(level.lvl, nullptr);
    expect_cave_shape(level.lvl);
    expect_monsters(level.lvl);
    for (LIST_NODE *n = level.lvl->monster_list->start; n; n = n->next)
        EXPECT_EQ(((const MONSTER *)n->ptr)->physics.position[0], 20 * 32 + 16.0);
}

// The player starts at the top-left corner of cell (2, 10): with 10 rows or
// fewer that is outside the grid, with 11 or 12 in rows that generation never
// opens. Such levels are refused with a line naming the bound; from 13 rows
// the start row is one the tunnels can reach (rows 2 to h - 3).
TEST_F(LevelFile, LevelsTooShortForThePlayersStartAreRefused) {
    const struct {
        int h;
        bool loads;
    } cases[] = {{5, false}, {10, false}, {11, false}, {12, false}, {13, true}, {14, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.h);
        ktest::LogCapture log;
        LoadedLevel level(load("40 " + std::to_string(c.h) + " 0 0 0 32 32\n"));
        EXPECT_EQ(level.lvl != nullptr, c.loads);
        EXPECT_EQ(
            log.contains("the player starts in row 10, which generation opens only in a level of at least 13 "
                         "rows"),
            !c.loads);
        EXPECT_EQ(log.contains("rows 13 to 100000"), !c.loads);
        if (level.lvl) {
            EXPECT_LE(level.lvl->starty / 32, level.lvl->h - 3);
            EXPECT_EQ(level.lvl->cells[1][10], CELL_EMPTY) << "the corridor beside the start";
        }
    }
}

// Editors on Windows start a UTF-8 file with a byte order mark; the header
// after it is read as without it. A header that cannot be read is named as
// such, not as a level of 0 x 0 cells.
TEST_F(LevelFile, ByteOrderMarkIsSkippedAndAnUnreadableHeaderIsNamed) {
    {
        ktest::LogCapture log;
        LoadedLevel level(load("\xEF\xBB\xBF"
                               "40 20 7 8 9 32 16\n"));
        ASSERT_NE(level.lvl, nullptr);
        EXPECT_EQ(level.lvl->w, 40);
        EXPECT_EQ(level.lvl->h, 20);
        EXPECT_EQ(level.lvl->tileh, 16);
        EXPECT_NE(count_line(log.messages(), "Level parameters: 40 20 7 8 9 32 16"), "");
    }
    const struct {
        const char *content;
        const char *why;
    } cases[] = {
        {"", "the file is empty, it has no header line"},
        {"\n40 20 0 0 0 32 32\n", "its first line does not start with the sizes"},
        {"abc 40 20\n", "its first line does not start with the sizes"},
        {"\xEF\xBB\xBF\n", "its first line does not start with the sizes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        ktest::LogCapture log;
        LoadedLevel level(load(c.content));
        EXPECT_EQ(level.lvl, nullptr);
        EXPECT_NE(count_line(log.messages(), dir.file("level.txt") + ": level refused: " + c.why), "");
        EXPECT_FALSE(log.contains("0 x 0 cells"));
    }
}

// A level saved as UTF-16 (as Windows' editors offer) or UTF-32: refused as
// not UTF-8 text, before its tile paths are looked for (read byte by byte
// they are nonsense, and each would have a line of its own).
TEST_F(LevelFile, UTF16AndUTF32AreRefusedAsNotUTF8) {
    const std::string text = "40 20 0 0 0 32 32\nDATA/Levels/rock.png\n";
    auto widened = [&](const std::string &bom, int width, bool big_endian) {
        std::string out = bom;
        for (char c : text) {
            std::string unit(width, '\0');
            unit[big_endian ? width - 1 : 0] = c;
            out += unit;
        }
        return out;
    };
    const struct {
        const char *name;
        std::string content;
    } cases[] = {
        {"UTF-16LE", widened("\xFF\xFE", 2, false)},
        {"UTF-16BE", widened("\xFE\xFF", 2, true)},
        {"UTF-16LE without a mark", widened("", 2, false)},
        {"UTF-32LE", widened(std::string("\xFF\xFE\0\0", 4), 4, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ktest::LogCapture log;
        LoadedLevel level(load(c.content));
        EXPECT_EQ(level.lvl, nullptr);
        EXPECT_NE(count_line(log.messages(), dir.file("level.txt") + ": level refused: it is not UTF-8 text"), "")
            << log.text();
        EXPECT_FALSE(log.contains("tile bmp")) << log.text();
    }
}

#ifndef _WIN32
// Opening a FIFO waits for a writer, and a device never ends: the level file
// is refused at once, and a tile path naming one leaves its slot null. Run in
// a child that an alarm ends should it ever wait.
TEST_F(LevelFile, FifosAndDevicesAreRefusedWithoutWaiting) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &name : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                alarm(10);
                ktest::LogCapture log;
                bool level_refused = load_level(name.c_str(), "r.txt", 1280, 800) == nullptr &&
                                     log.contains(name + " is not a regular file");
                LEVEL *lvl = load("30 13 0 0 0 32 32\n" + name + " " + name + " " + name + " " + name + "\n");
                bool tiles_null = lvl && lvl->tiles[0] == nullptr && lvl->tiles[3] == nullptr &&
                                  log.contains("could not load tile bmp " + name);
                _exit(level_refused && tiles_null ? 5 : 6);
            },
            testing::ExitedWithCode(5), "");
    }
}
#endif

std::vector<int> snapshot(const LEVEL *lvl) {
    std::vector<int> out;
    for (int x = 0; x < lvl->w; x++)
        out.insert(out.end(), lvl->cells[x], lvl->cells[x] + lvl->h);
    for (LIST_NODE *n = lvl->monster_list->start; n; n = n->next) {
        const MONSTER *m = (const MONSTER *)n->ptr;
        out.push_back((int)m->physics.position[0]);
        out.push_back((int)m->physics.position[1]);
    }
    return out;
}

TEST_F(LevelFile, SameRandomSequenceGivesSameCave) {
    const std::string header = "80 40 0 0 0 32 32\n";
    LoadedLevel a(load(header, 1));
    LoadedLevel b(load(header, 1));
    ASSERT_TRUE(a.lvl && b.lvl);
    EXPECT_EQ(snapshot(a.lvl), snapshot(b.lvl));
    // without a reset the sequence goes on, and the cave differs
    std::string path = dir.file("level.txt");
    LoadedLevel c(load_level(path.c_str(), "r.txt", 1280, 800));
    ASSERT_NE(c.lvl, nullptr);
    EXPECT_NE(snapshot(a.lvl), snapshot(c.lvl));
}

TEST_F(LevelFile, RandomDrawsComeInTheDocumentedOrder) {
    // Replays the random sequence beside the generator: crawler starts, one
    // step per column and crawler, then (column, row) pairs per monster
    // placement. Each crawler's path cell must be open, each accepted pair
    // must be the next monster, and the draws must add up exactly.
    const int w = 60, h = 30, tile = 32, n = h / 5;
    srand(1);
    std::vector<int> seq(400000);
    for (int &v : seq)
        v = rand();
    LoadedLevel level(load("60 30 0 0 0 32 32\n", 1));
    ASSERT_NE(level.lvl, nullptr);
    const int next = rand();

    size_t idx = 0;
    std::vector<int> row(n);
    for (int i = 0; i < n; i++)
        row[i] = seq[idx++] % (h - 3) + 1;
    for (int x = 1; x < w; x++) {
        for (int i = 0; i < n; i++) {
            int r = row[i] + 2 - seq[idx++] % 5;
            r = r <= 1 ? 2 : r;
            r = r >= h - 2 ? h - 3 : r;
            row[i] = r;
            if (x >= 2 && x != w - 2) {
                ASSERT_EQ(level.lvl->cells[x][r], CELL_EMPTY) << x << "," << r;
            }
        }
    }
    LIST_NODE *node = level.lvl->monster_list->start;
    for (int placed = 0; placed < LEVEL_NB_MONSTERS;) {
        ASSERT_LT(idx + 1, seq.size());
        const int x = seq[idx++] % (w - 20) + 20;
        const int y = seq[idx++] % (h - 2) + 1;
        if (level.lvl->cells[x][y] != CELL_EMPTY)
            continue;
        ASSERT_NE(node, nullptr);
        const MONSTER *m = (const MONSTER *)node->ptr;
        ASSERT_EQ(m->physics.position[0], tile * x + tile / 2.0) << "monster " << placed;
        ASSERT_EQ(m->physics.position[1], tile * y - tile / 2.0) << "monster " << placed;
        node = node->next;
        placed++;
    }
    EXPECT_EQ(node, nullptr);
    ASSERT_LT(idx, seq.size());
    EXPECT_EQ(seq[idx], next) << "load_level drew " << idx << " numbers and no more";
}

TEST_F(LevelFile, GamesOwnDataLoads) {
    ktest::LogCapture log(LOG_ERR);
    LoadedLevel level(nullptr);
    ALLEGRO_FONT *font = nullptr;
    {
        ltest::InGameDir in_game;
        srand(1);
        level.lvl = load_level("DATA/Levels/level1.txt", "DATA/Levels/level1_ressources.txt", 1280, 800);
        font = al_load_ttf_font("DATA/2Dumb.ttf", 18, 0);
    }

    ASSERT_NE(font, nullptr);
    al_destroy_font(font);
    ASSERT_NE(level.lvl, nullptr);
    EXPECT_EQ(log.text(), "") << "no error while loading the game's level";
    for (auto *tile : level.lvl->tiles)
        EXPECT_NE(tile, nullptr);
    expect_cave_shape(level.lvl);
    expect_monsters(level.lvl);
    // several screens of cave, tiles small enough to read on a 1280x800 view
    EXPECT_GE(level.lvl->w * level.lvl->tilew, 4 * 1280);
    EXPECT_LE(level.lvl->tilew, 64);
}

} // namespace

namespace {

// A file in DATA/Levels that is not an image fails to load exactly as a
// missing one: the same log and the same level, with its slot null, whatever
// the image loader makes of it (null from Allegro's own loaders, a bitmap of
// 0 x 0 pixels from the Windows one, which ".empty" stands in for here).
TEST_F(LevelFile, NonImageTileInDataLevelsFailsLikeAMissingOne) {
    ASSERT_TRUE(ktest::register_empty_bitmap_loader());
    std::filesystem::create_directories(dir.file("DATA/Levels"));
    ALLEGRO_BITMAP *bmp = al_create_bitmap(16, 48);
    ASSERT_NE(bmp, nullptr);
    ASSERT_TRUE(al_save_bitmap(dir.file("DATA/Levels/tile.png").c_str(), bmp));
    al_destroy_bitmap(bmp);
    dir.write("DATA/Levels/notes.png", "These tiles are drawn by hand.\n");
    dir.write("DATA/Levels/notes.bmp", "BM but not a bitmap\n");
    dir.write("DATA/Levels/readme.txt", "Levels of the cave.\n");
    dir.write("DATA/Levels/blank.empty", "");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // the log of loading a level whose last tile is bad, with that path as "BAD"
    auto load_with_last_tile = [&](const std::string &bad) {
        std::ofstream(dir.file("DATA/Levels/level1.txt"))
            << "30 13 0 0 0 32 32\nDATA/Levels/tile.png DATA/Levels/tile.png DATA/Levels/tile.png " << bad
            << "\n";
        ktest::LogCapture log;
        srand(1);
        LoadedLevel level(
            load_level("DATA/Levels/level1.txt", "DATA/Levels/level1_ressources.txt", 1280, 800));
        EXPECT_NE(level.lvl, nullptr);
        std::vector<std::string> msgs = log.messages();
        if (!level.lvl)
            return msgs;
        for (int i = 0; i < 3; i++)
            EXPECT_NE(level.lvl->tiles[i], nullptr);
        EXPECT_EQ(level.lvl->tiles[3], nullptr);
        for (std::string &m : msgs) {
            size_t at = m.find(bad);
            if (at != std::string::npos)
                m.replace(at, bad.size(), "BAD");
        }
        return msgs;
    };
    const std::vector<std::string> missing = load_with_last_tile("DATA/Levels/absent.png");
    EXPECT_NE(count_line(missing, "could not load tile bmp BAD"), "");
    for (const char *bad : {"DATA/Levels/notes.png", "DATA/Levels/notes.bmp", "DATA/Levels/readme.txt",
                            "DATA/Levels/blank.empty"}) {
        SCOPED_TRACE(bad);
        // what the loader itself makes of it: nothing, or nothing to draw
        if (ALLEGRO_BITMAP *raw = al_load_bitmap(bad)) {
            EXPECT_EQ(al_get_bitmap_width(raw) * al_get_bitmap_height(raw), 0);
            al_destroy_bitmap(raw);
        }
        EXPECT_EQ(load_with_last_tile(bad), missing);
    }
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace

namespace {

// A tile picture's cost is known from its header: a side beyond the bound
// is refused before anything is decoded (a header alone stands for the
// 16384 x 16384 picture here, and would fail to decode), and the four tiles
// together keep within one picture of the largest side.
TEST_F(LevelFile, TilePicturesBeyondTheBoundsAreRefusedFromTheirHeader) {
    const std::string huge = dir.write(
        "huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x40\0\0\0\x40\0\x08\x06\0\0\0", 29));
    const std::string tall = dir.write(
        "tall.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\x10\x01\x08\x06\0\0\0", 29));
    ALLEGRO_BITMAP *bmp = al_create_bitmap(4096, 2048);
    ASSERT_NE(bmp, nullptr);
    const std::string half = dir.file("half.png");
    ASSERT_TRUE(al_save_bitmap(half.c_str(), bmp));
    al_destroy_bitmap(bmp);

    {
        ktest::LogCapture log;
        LoadedLevel level(load("30 13 0 0 0 32 32\n" + huge + " " + tall + " " + half + " " + half + "\n"));
        ASSERT_NE(level.lvl, nullptr) << "a tile refused is a slot left empty";
        EXPECT_EQ(level.lvl->tiles[0], nullptr);
        EXPECT_EQ(level.lvl->tiles[1], nullptr);
        EXPECT_NE(level.lvl->tiles[2], nullptr);
        EXPECT_NE(level.lvl->tiles[3], nullptr) << "two halves are the whole allowance";
        EXPECT_TRUE(log.contains("tile bmp " + huge + " of 16384 x 16384 pixels refused: at most 4096 pixels a side"));
        EXPECT_TRUE(log.contains("tile bmp " + tall + " of 16 x 4097 pixels refused: at most 4096 pixels a side"));
        EXPECT_TRUE(log.contains("could not load tile bmp " + huge));
    }
    {
        ktest::LogCapture log;
        LoadedLevel level(load("30 13 0 0 0 32 32\n" + half + " " + half + " " + half + " " + tall + "\n"));
        ASSERT_NE(level.lvl, nullptr);
        EXPECT_NE(level.lvl->tiles[1], nullptr);
        EXPECT_EQ(level.lvl->tiles[2], nullptr);
        EXPECT_TRUE(log.contains("tile bmp " + half +
                                 " of 4096 x 2048 pixels refused: the four tiles may have 16777216 pixels in all, "
                                 "0 are left"));
    }
}

} // namespace

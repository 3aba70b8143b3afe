// The fast paths of the level's step give exactly the straightforward
// results: twin scenes run step after step, one with every fast path off and
// one with them on, and after every step the whole state (cells, monsters,
// both particle systems in order, the player, the outcome) and the next
// value of rand() must be the same. Each fast path is also checked on its
// own, so that a fault names its path.
#include "game_test_fastpath_scene.h"
#include "support.h"

namespace {

using fptest::FastPaths;

const int kSteps = 6;
const unsigned kScenes = 25;

class FastLogic : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ltest::start_game_allegro(ktest::MEMORY_BITMAPS); }
    void TearDown() override {
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
    }

    // One step of each twin from the same random state; the rand() value
    // each leaves next.
    template <class STEP>
    void step_both(int fast_flags, unsigned seed, STEP step, int *rand_plain, int *rand_fast) {
        {
            FastPaths way(0);
            srand(seed);
            step(&plain);
            *rand_plain = rand();
        }
        {
            FastPaths way(fast_flags);
            srand(seed);
            step(&fast);
            *rand_fast = rand();
        }
    }

    // Twin scenes of seed, stepped kSteps times with the fast paths of flags.
    void run(unsigned seed, int flags) {
        SCOPED_TRACE("scene " + std::to_string(seed) + ", fast paths " + std::to_string(flags));
        fptest::make_scene(&plain, seed);
        fptest::make_scene(&fast, seed);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(fptest::same_game(plain, fast)) << "twins differ before any step";
        for (int s = 0; s < kSteps; s++) {
            SCOPED_TRACE("step " + std::to_string(s));
            int rp = 0, rf = 0;
            step_both(
                flags, seed * 31 + s, [](GAME_STATE *gs) { logic_step(gs); }, &rp, &rf);
            ASSERT_TRUE(fptest::same_game(plain, fast));
            ASSERT_EQ(rp, rf) << "the random sequence went another way";
            // keep firing: the volley is due again in every step
            plain.player.attr.action = fast.player.attr.action = FIRE_DUE;
        }
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
    }

    GAME_STATE plain{}, fast{};
};

TEST_F(FastLogic, AllFastPathsGiveTheStraightforwardStepStateAndRandomSequence) {
    for (unsigned seed = 1; seed <= kScenes; seed++) {
        run(seed, LEVEL_FAST_ALL);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(FastLogic, EachFastPathAloneGivesTheStraightforwardState) {
    for (int flags : {LEVEL_FAST_HITS, LEVEL_FAST_SWEEP})
        for (unsigned seed = 101; seed <= 105; seed++) {
            run(seed, flags);
            if (HasFatalFailure())
                return;
        }
}

// The scenes really meet what the fast paths must get right: kills (with
// several monsters per bullet), level-ups, blood refused by a full system.
TEST_F(FastLogic, ScenesKillStackedMonstersAndLevelThePlayerUp) {
    int kills = 0, multi = 0, level_ups = 0;
    for (unsigned seed = 1; seed <= 5; seed++) {
        fptest::make_scene(&fast, seed);
        ASSERT_FALSE(HasFatalFailure());
        const int level_before = fast.player.attr.level;
        FastPaths way(LEVEL_FAST_ALL);
        const int hits = bullet_hits(fast.level, &fast.player);
        kills += hits;
        // a bullet spent by more than one monster
        int spent = 0;
        for (LIST_NODE *n = fast.level->particle_system_bullets->list->start; n; n = n->next)
            spent += ((PARTICLE *)n->ptr)->lifetime == 0;
        multi += hits > spent;
        level_ups += fast.player.attr.level > level_before;
        fptest::free_scene(&fast);
    }
    EXPECT_GT(kills, 100);
    EXPECT_GT(multi, 0);
    EXPECT_GT(level_ups, 0);
}

// bullet_hits walks every bullet the way the pass does, both ways alike.
TEST_F(FastLogic, HitTestAloneCountsTheSameHitsBothWays) {
    for (unsigned seed = 1; seed <= 5; seed++) {
        SCOPED_TRACE("scene " + std::to_string(seed));
        fptest::make_scene(&plain, seed);
        fptest::make_scene(&fast, seed);
        ASSERT_FALSE(HasFatalFailure());
        int hp = 0, hf = 0, rp = 0, rf = 0;
        step_both(
            LEVEL_FAST_HITS, seed,
            [&](GAME_STATE *gs) { (gs == &plain ? hp : hf) = bullet_hits(gs->level, &gs->player); }, &rp,
            &rf);
        EXPECT_EQ(hp, hf);
        EXPECT_EQ(rp, rf);
        EXPECT_TRUE(fptest::same_game(plain, fast));
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
    }
}

TEST(FastPathSwitch, SetReturnsThePreviousChoiceAndKeepsOnlyKnownFlags) {
    const int was = set_level_fast_paths(LEVEL_FAST_HITS | 0x100);
    EXPECT_EQ(get_level_fast_paths(), LEVEL_FAST_HITS);
    EXPECT_EQ(set_level_fast_paths(was), LEVEL_FAST_HITS);
    EXPECT_EQ(get_level_fast_paths(), was);
}

} // namespace

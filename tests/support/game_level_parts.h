// Pieces put into a level by hand, for the game's tests and the benchmark,
// without GoogleTest (game_test_level_fixture.h holds the tests' levels).
#ifndef QUORVEX_TESTS_LEVEL_PARTS_H
#define QUORVEX_TESTS_LEVEL_PARTS_H

#include "level.h"

#include <korvane/k_list.h>

#include <cstdlib>

namespace ltest {

// A monster of the game's kind and life at (x, y), at rest, appended to the
// level's monster list, which owns it; null when it cannot be made or added.
inline MONSTER *add_monster(LEVEL *level, double x, double y) {
    PHYSICS p = {};
    p.position[0] = x;
    p.position[1] = y;
    MONSTER *m = new_monster(LEVEL_MONSTER_LIFE, AGRESSIVE_MONSTER, p);
    if (m && !list_push(level->monster_list, m, NULL)) {
        free(m);
        return nullptr;
    }
    return m;
}

} // namespace ltest

#endif

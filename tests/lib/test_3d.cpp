// Point kinematics and vector math: integration steps checked against hand
// computed values, reverse steps, distance, signs and segment intersection.
#include <korvane/k_3d.h>

#include "support.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

PHYSICS moving(double v, double a, double w, double alpha) {
    PHYSICS p{};
    for (int i = 0; i < 3; i++) {
        // distinct per axis so that a step on the wrong axis shows
        p.position[i] = 1000.0 * (i + 1);
        p.speed[i] = v * (i + 1);
        p.acceleration[i] = a * (i + 1);
        p.angular_speed[i] = w * (i + 1);
        p.angular_acceleration[i] = alpha * (i + 1);
        p.orientation[i] = 7.0 * (i + 1);
    }
    return p;
}

// the fields a step moves, axis by axis, exactly equal
void expect_same_motion(const PHYSICS &got, const PHYSICS &want) {
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("axis " + std::to_string(i));
        EXPECT_EQ(got.position[i], want.position[i]);
        EXPECT_EQ(got.speed[i], want.speed[i]);
        EXPECT_EQ(got.angular_speed[i], want.angular_speed[i]);
    }
}

TEST(Physics, AxisStepUsesTheNewSpeedPlusHalfAcceleration) {
    const struct {
        double v, a, dt, speed, moved;
    } cases[] = {
        {0, 100, 1000000, 100, 150}, // from rest: 1.5 a s^2
        {10, 4, 500000, 12, 6.5},    // 12 * 0.5 + 0.5 * (4 * 0.5) / 2
        {-20, 0, 250000, -20, -5},   // constant speed
        {5, -10, 0, 5, 0},           // no time
    };
    for (const auto &c : cases) {
        for (int axis = 0; axis < 3; axis++) {
            SCOPED_TRACE("v " + std::to_string(c.v) + " axis " + std::to_string(axis));
            PHYSICS p{};
            p.speed[axis] = c.v;
            p.acceleration[axis] = c.a;
            p.angular_acceleration[axis] = 8;
            p.orientation[axis] = 3;
            EXPECT_TRUE(update_physics_position_nb(&p, axis, c.dt));
            EXPECT_DOUBLE_EQ(p.speed[axis], c.speed);
            EXPECT_DOUBLE_EQ(p.position[axis], c.moved);
            EXPECT_DOUBLE_EQ(p.angular_speed[axis], 8 * c.dt / 1e6);
            EXPECT_EQ(p.orientation[axis], 3); // never integrated
            for (int other = 0; other < 3; other++) {
                if (other == axis)
                    continue;
                EXPECT_EQ(p.position[other], 0);
                EXPECT_EQ(p.speed[other], 0);
                EXPECT_EQ(p.angular_speed[other], 0);
            }
        }
    }
}

TEST(Physics, ReverseAxisStepUndoesAnAxisStep) {
    PHYSICS p = moving(37.5, -91.25, 3.5, 0.75);
    const PHYSICS before = p;
    for (double dt : {25000.0, 1.0, 1234567.0}) {
        for (int axis = 0; axis < 3; axis++) {
            ASSERT_TRUE(update_physics_position_nb(&p, axis, dt));
            ASSERT_TRUE(update_physics_position_reverse_nb(&p, axis, dt));
            EXPECT_NEAR(p.position[axis], before.position[axis], 1e-9);
            EXPECT_NEAR(p.speed[axis], before.speed[axis], 1e-9);
            EXPECT_NEAR(p.angular_speed[axis], before.angular_speed[axis], 1e-12);
        }
    }
}

TEST(Physics, AxisStepsRefuseANullRecord) {
    for (auto step : {update_physics_position_nb, update_physics_position_reverse_nb}) {
        ktest::LogCapture log;
        EXPECT_FALSE(step(nullptr, 0, 1000));
        auto m = log.messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].rfind("object is NULL at line ", 0), 0u) << m[0];
    }
}

// An axis outside 0..2 would write past the record's vectors.
TEST(Physics, AxisStepsRefuseAnAxisOutsideTheVectors) {
    for (auto step : {update_physics_position_nb, update_physics_position_reverse_nb}) {
        for (int axis : {-1, 3, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
            SCOPED_TRACE(axis);
            PHYSICS p = moving(1, 2, 3, 4);
            const PHYSICS before = p;
            ktest::LogCapture log;
            EXPECT_FALSE(step(&p, axis, 1000));
            EXPECT_EQ(memcmp(&p, &before, sizeof p), 0);
            EXPECT_EQ(log.messages(), std::vector<std::string>{"invalid axis " + std::to_string(axis) +
                                                               ", should be 0, 1 or 2"});
        }
    }
}

TEST(Physics, WholeStepTruncatesTheStoredStepButIntegratesTheFullOne) {
    PHYSICS p = moving(12, 30000, 1, 2000);
    p.delta_t = 99;
    PHYSICS expected = p;
    for (int axis = 0; axis < 3; axis++)
        update_physics_position_nb(&expected, axis, 2.75);

    EXPECT_TRUE(update_physics_position(&p, 2.75));
    EXPECT_EQ(p.delta_t, 2);
    expect_same_motion(p, expected);

    PHYSICS still = moving(12, 30000, 1, 2000);
    still.delta_t = 99;
    const PHYSICS before = still;
    EXPECT_TRUE(update_physics_position(&still, 0));
    EXPECT_EQ(still.delta_t, 0);
    expect_same_motion(still, before);
}

// The stored step is a defined integer for every double: truncated toward
// zero inside time_t's range (64 bits, 32 in WebAssembly), the nearest end
// of it outside, 0 for NaN.
TEST(Physics, WholeStepStoresADefinedStepForAnyDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const time_t top = std::numeric_limits<time_t>::max(), bottom = std::numeric_limits<time_t>::min();
    const struct {
        double dt;
        time_t stored;
    } cases[] = {
        {-2.75, -2},
        {1e300, top},
        {inf, top},
        {-1e300, bottom},
        {-inf, bottom},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {9.2e18, sizeof(time_t) >= 8 ? (time_t)9200000000000000000LL : top},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dt);
        PHYSICS p{};
        EXPECT_TRUE(update_physics_position(&p, c.dt));
        EXPECT_EQ(p.delta_t, c.stored);
    }
}

TEST(Physics, WholeReverseMovesBackButSpeedsUpAsForward) {
    // per axis i (factor k = i + 1): v = 10k, a = 4k, w = 3k, alpha = 2k, s = 0.5
    PHYSICS p = moving(10, 4, 3, 2);
    p.delta_t = 42;
    EXPECT_TRUE(update_physics_position_reverse(&p, 500000));
    EXPECT_EQ(p.delta_t, 42);
    for (int i = 0; i < 3; i++) {
        double k = i + 1;
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(p.position[i], 1000 * k - (10 * k * 0.5 + 1.5 * 4 * k * 0.25));
        EXPECT_DOUBLE_EQ(p.speed[i], 10 * k + 4 * k * 0.5);
        EXPECT_DOUBLE_EQ(p.acceleration[i], 4 * k);
        EXPECT_DOUBLE_EQ(p.angular_speed[i], 3 * k - 2 * k * 0.5);
    }
}

TEST(VectorMath, DistanceAndStdDistanceLiveSideBySide) {
    // read-only points need no cast
    const double a[3] = {1, 2, 3}, b[3] = {4, 6, 15};
    EXPECT_DOUBLE_EQ(distance(a, b), 13.0);
    EXPECT_DOUBLE_EQ(distance(b, a), 13.0);
    EXPECT_DOUBLE_EQ(distance(a, a), 0.0);
    std::vector<int> v(5);
    EXPECT_EQ(std::distance(v.begin(), v.end()), 5);
}

TEST(VectorMath, SameSign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double a, b;
        int expected;
    } cases[] = {{0, -3, TRUE}, {2, -3, FALSE},        {-2, -3, TRUE}, {2, 3, TRUE},
                 {0, 0, TRUE},  {-0.5, 1e-300, FALSE}, {nan, 1, FALSE}};
    for (const auto &c : cases)
        EXPECT_EQ(same_sign(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(VectorMath, SegmentIntersection) {
    const struct {
        double p1[2], p2[2], p3[2], p4[2];
        int result;
        double x, y; // written point for VECTOR3D_DO_INTERSECT
    } cases[] = {
        // exact (3, 4), moved half a unit away from zero
        {{0, 0}, {6, 8}, {0, 8}, {6, 0}, VECTOR3D_DO_INTERSECT, 3.5, 4.5},
        // meeting at an end point
        {{0, 0}, {2, 2}, {2, 2}, {4, 0}, VECTOR3D_DO_INTERSECT, 2.5, 2.5},
        // exact (0, 0): a zero numerator takes the sign of the (negative) denominator
        {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}, VECTOR3D_DO_INTERSECT, -0.5, -0.5},
        // parallel on distinct lines
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, VECTOR3D_DONT_INTERSECT, 0, 0},
        // the second segment's line would cross, but the segment stops short
        {{0, 0}, {6, 8}, {5, 0}, {6, -2}, VECTOR3D_DONT_INTERSECT, 0, 0},
        // the first segment stops short of the second
        {{0, 0}, {1, 1}, {0, 8}, {6, 0}, VECTOR3D_DONT_INTERSECT, 0, 0},
        // on one line
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, VECTOR3D_COLLINEAR, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.p3[0]) + "," + std::to_string(c.p3[1]));
        // z is ignored: give it values that would change the answer if read
        const double p1[3] = {c.p1[0], c.p1[1], 50}, p2[3] = {c.p2[0], c.p2[1], -50};
        const double p3[3] = {c.p3[0], c.p3[1], 7}, p4[3] = {c.p4[0], c.p4[1], 9};
        VECTOR3D px = {99, 99, 99};
        EXPECT_EQ(vector_intersect(p1, p2, p3, p4, px), c.result);
        if (c.result == VECTOR3D_DO_INTERSECT) {
            EXPECT_DOUBLE_EQ(px[0], c.x);
            EXPECT_DOUBLE_EQ(px[1], c.y);
        } else {
            EXPECT_EQ(px[0], 99);
            EXPECT_EQ(px[1], 99);
        }
        EXPECT_EQ(px[2], 99);
    }
}

// The vector macros evaluate each argument once: v[i++] is one vector.
TEST(VectorMacros, EveryArgumentIsEvaluatedOnce) {
    VECTOR3D v[3] = {};
    int i = 0, calls = 0;
    auto next = [&calls](double x) {
        ++calls;
        return x;
    };
    VECTOR3D_SET(v[i++], next(1), next(2), next(3));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(calls, 3);
    i = 0;
    int j = 1;
    copy_point(v[i++], v[j++]);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(std::vector<double>(v[k], v[k] + 3), (std::vector<double>{1, 2, 3})) << k;
    EXPECT_EQ(v[2][0], 0);
}

} // namespace

// Generic list: links and counts after every operation, refusals with their
// log lines, sorted inserts and their tie rules, emptying with destructors.
#include <korvane/k_list.h>

#include "support.h"

#include <string>
#include <vector>

namespace {

// The test payload. key drives the ordering and is what contents() prints, tag tells items with
// equal keys apart (0 prints nothing), and destroyed counts destructor runs, so a test can tell
// "not run", "run once" and "run twice" from each other.
struct Item {
    int key;
    char tag;
    int destroyed;
};

// Counts instead of freeing, which lets the items live on the stack or in a vector and still be
// read after the list has let go of them.
void count_destroy(void *p) {
    static_cast<Item *>(p)->destroyed++;
}

// Negative, zero or positive by plain subtraction. The keys used here are small, so the difference
// stays within int.
int by_key(const void *a, const void *b) {
    return static_cast<const Item *>(a)->key - static_cast<const Item *>(b)->key;
}

// Checks the list's invariants both ways and returns the items as "1 2a 3"-style text.
std::string contents(const LIST *list) {
    std::string out;
    int n = 0;
    // prev trails one node behind the walk. The first node must therefore have a null prev link,
    // and each later one must point back at the node just visited.
    const LIST_NODE *prev = nullptr;
    for (const LIST_NODE *node = list->start; node; node = node->next) {
        EXPECT_EQ(node->prev, prev) << "broken prev link at position " << n;
        EXPECT_NE(node->ptr, nullptr);
        const Item *it = static_cast<const Item *>(node->ptr);
        if (!out.empty())
            out += ' ';
        out += std::to_string(it->key);
        if (it->tag)
            out += it->tag;
        prev = node;
        // Ends the walk if the chain loops or is longer than the count says. With nb_items at 3 it
        // stops at n = 5, and the count check after the loop then fails instead of the test
        // hanging.
        if (++n > list->nb_items + 1)
            break;
    }
    // prev is now the last node reached, or null if there was none, so this one comparison also
    // covers the empty list, whose end must be null.
    EXPECT_EQ(list->end, prev);
    EXPECT_EQ(list->nb_items, n);
    if (n == 0) {
        EXPECT_EQ(list->start, nullptr);
    }
    return out;
}

// rfind from position 0 can match only at the very start. Tests use it for null-check lines, which
// end in a source line number that should not be pinned.
bool starts_with(const std::string &s, const std::string &prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Gives each test a fresh list without a cap. TearDown runs after the locals of the test body are
// gone, so a node with a destructor must not be left in the list if its item is such a local.
class ListTest : public ::testing::Test {
  protected:
    void SetUp() override { list = new_generic_list(0); }
    // A test may destroy the list itself. list_destroy then leaves the pointer null, and a second
    // call would be refused and logged, hence the check.
    void TearDown() override {
        if (list)
            list_destroy(&list);
    }
    // items must outlive the list, or be removed before they go
    void fill(std::vector<Item> &items, void (*destructor)(void *) = nullptr) {
        // The list holds the addresses of the vector's elements, so the vector must not grow or be
        // reassigned while they are linked. A failing ASSERT here leaves fill() but not the test
        // that called it.
        for (Item &it : items)
            ASSERT_TRUE(list_push(list, &it, destructor));
    }
    LIST *list = nullptr;
};

// Zero and every negative maximum tried are stored as 0, which stands for "no cap": the fixture
// creates its list with 0 and the tests insert freely.
TEST(ListCreate, CapIsKeptOnlyWhenPositive) {
    const struct { int max, cap; } cases[] = {{0, 0}, {-1, 0}, {-5000, 0}, {1, 1}, {5000, 5000}};
    for (const auto &c : cases) {
        LIST *l = new_generic_list(c.max);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->nb_max_items, c.cap) << "max " << c.max;
        EXPECT_EQ(l->nb_items, 0);
        EXPECT_EQ(l->start, nullptr);
        EXPECT_EQ(l->end, nullptr);
        list_destroy(&l);
    }
}

// Builds 1 2 3 4 from the inside out: "2", "2 3", "1 2 3", "1 2 3 4". Both ends are extended, and
// the first insert has to set start and end together.
TEST_F(ListTest, PushAppendsAndUnshiftPrepends) {
    Item a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0}, d{4, 0, 0};
    EXPECT_TRUE(list_unshift(list, &b, nullptr)); // unshift onto an empty list
    EXPECT_TRUE(list_push(list, &c, nullptr));
    EXPECT_TRUE(list_unshift(list, &a, nullptr));
    EXPECT_TRUE(list_push(list, &d, nullptr));
    EXPECT_EQ(contents(list), "1 2 3 4");
    // Compares addresses, not keys: the list stores the caller's pointer and makes no copy of the
    // item.
    EXPECT_EQ(list->start->ptr, &a);
    EXPECT_EQ(list->end->ptr, &d);
}

// Among equal keys, list_push_sorted places the new item after the existing ones and
// list_unshift_sorted places it before them. The tags make this visible: 2c lands behind 2a 2b in
// the first case and ahead of them in the second.
TEST_F(ListTest, SortedInsertsPlaceTiesOnTheirSide) {
    Item one{1, 0, 0}, two_a{2, 'a', 0}, two_b{2, 'b', 0}, three{3, 0, 0};
    Item two_c{2, 'c', 0}, zero{0, 0, 0}, four{4, 0, 0};

    std::vector<Item> base = {one, two_a, two_b, three};
    fill(base);
    EXPECT_TRUE(list_push_sorted(list, &two_c, by_key, nullptr));
    EXPECT_EQ(contents(list), "1 2a 2b 2c 3");
    // Emptied so that the next round starts from the same four keys. The nodes have no destructor,
    // so two_c can be inserted again.
    ASSERT_TRUE(list_empty(list));

    std::vector<Item> again = {one, two_a, two_b, three};
    fill(again);
    EXPECT_TRUE(list_unshift_sorted(list, &two_c, by_key, nullptr));
    EXPECT_EQ(contents(list), "1 2c 2a 2b 3");
    ASSERT_TRUE(list_empty(list));

    // past either end: the walk runs off and hands over to the plain insert
    std::vector<Item> ends = {one, three};
    fill(ends);
    EXPECT_TRUE(list_push_sorted(list, &zero, by_key, nullptr));
    EXPECT_TRUE(list_unshift_sorted(list, &four, by_key, nullptr));
    EXPECT_EQ(contents(list), "0 1 3 4");
    // the far end of the search direction
    Item five{5, 0, 0}, minus{-1, 0, 0};
    EXPECT_TRUE(list_push_sorted(list, &five, by_key, nullptr));
    EXPECT_TRUE(list_unshift_sorted(list, &minus, by_key, nullptr));
    EXPECT_EQ(contents(list), "-1 0 1 3 4 5");
}

// Unsorted input with 3 and 5 occurring twice. The items carry no tag, so this checks the
// ascending order and that duplicates are kept, not which of two equals comes first.
TEST_F(ListTest, SortedInsertsBuildAnAscendingList) {
    const int keys[] = {5, 3, 8, 3, 1, 9, 5, 0, 7};
    std::vector<Item> by_push, by_unshift;
    for (int k : keys)
        by_push.push_back({k, 0, 0});
    by_unshift = by_push;
    for (Item &it : by_push)
        ASSERT_TRUE(list_push_sorted(list, &it, by_key, nullptr));
    EXPECT_EQ(contents(list), "0 1 3 3 5 5 7 8 9");
    // The fixture owns only its own list, so this second one has to be destroyed by hand at the
    // end of the test.
    LIST *other = new_generic_list(0);
    for (Item &it : by_unshift)
        ASSERT_TRUE(list_unshift_sorted(other, &it, by_key, nullptr));
    EXPECT_EQ(contents(other), "0 1 3 3 5 5 7 8 9");
    list_destroy(&other);
}

TEST(ListRefusal, FullListRefusesEveryInsertAndStaysAsItWas) {
    ktest::LogCapture log;
    LIST *list = new_generic_list(3);
    // The fourth item has key 0. Had a sorted insert let it in, it would show up at the front of
    // "1 2 3".
    Item items[4] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(list_push(list, &items[i], nullptr));
    EXPECT_FALSE(list_push(list, &items[3], nullptr));
    EXPECT_FALSE(list_unshift(list, &items[3], nullptr));
    EXPECT_FALSE(list_push_sorted(list, &items[3], by_key, nullptr));
    EXPECT_FALSE(list_unshift_sorted(list, &items[3], by_key, nullptr));
    EXPECT_EQ(contents(list), "1 2 3");
    // no null-check line in front of this refusal
    EXPECT_EQ(log.messages(), std::vector<std::string>(4, "list is full"));
    list_destroy(&list);
}

TEST(ListRefusal, NullListOrItemIsRefusedByEveryInsert) {
    using Insert = int (*)(LIST *, void *);
    // Lambdas without captures convert to plain function pointers, which gives the four inserts
    // one signature and lets the same checks run over them.
    const Insert inserts[] = {
        [](LIST *l, void *p) { return list_push(l, p, nullptr); },
        [](LIST *l, void *p) { return list_unshift(l, p, nullptr); },
        [](LIST *l, void *p) { return list_push_sorted(l, p, by_key, nullptr); },
        [](LIST *l, void *p) { return list_unshift_sorted(l, p, by_key, nullptr); },
    };
    Item it{1, 0, 0};
    for (size_t i = 0; i < sizeof inserts / sizeof inserts[0]; i++) {
        SCOPED_TRACE("insert #" + std::to_string(i));
        LIST *list = new_generic_list(0);
        {
            // Each call gets its own capture in its own block, so the count of two lines belongs
            // to that call alone: first the null check with its line number, then the refusal
            // itself.
            ktest::LogCapture log;
            EXPECT_FALSE(inserts[i](nullptr, &it));
            auto m = log.messages();
            ASSERT_EQ(m.size(), 2u);
            EXPECT_TRUE(starts_with(m[0], "list is NULL at line ")) << m[0];
            EXPECT_EQ(m[1], "invalid list: NULL");
        }
        {
            ktest::LogCapture log;
            EXPECT_FALSE(inserts[i](list, nullptr));
            auto m = log.messages();
            ASSERT_EQ(m.size(), 2u);
            EXPECT_TRUE(starts_with(m[0], "ptr is NULL at line ")) << m[0];
            EXPECT_EQ(m[1], "invalid ptr: NULL");
        }
        // Neither refusal may leave a trace: no node linked and the count still 0.
        EXPECT_EQ(list->nb_items, 0);
        EXPECT_EQ(list->start, nullptr);
        list_destroy(&list);
    }
}

// The comparator is needed only once there is something to compare with: a
// missing one is refused there instead of being called.
TEST_F(ListTest, SortedInsertsRefuseAMissingComparator) {
    using SortedInsert = int (*)(LIST *, void *, int (*)(const void *, const void *), void (*)(void *));
    for (SortedInsert insert : {SortedInsert(list_push_sorted), SortedInsert(list_unshift_sorted)}) {
        LIST *l = new_generic_list(0);
        Item first{1, 0, 0}, second{2, 0, 0};
        EXPECT_TRUE(insert(l, &first, nullptr, nullptr)); // an empty list needs no comparison
        ktest::LogCapture log;
        EXPECT_FALSE(insert(l, &second, nullptr, nullptr));
        // The refused item was not linked, and the first one is still in place.
        EXPECT_EQ(contents(l), "1");
        auto m = log.messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_TRUE(starts_with(m[0], "comparator is NULL at line ")) << m[0];
        EXPECT_EQ(m[1], "invalid comparator: NULL");
        list_destroy(&l);
    }
}

TEST_F(ListTest, PopAndShiftHandBackItemsWithoutDestroying) {
    std::vector<Item> items = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // The nodes carry a destructor on purpose: the zero counts at the end then show that popping
    // and shifting skip it and leave the item to the caller.
    fill(items, count_destroy);
    EXPECT_EQ(list_pop(list, Item), &items[2]);
    EXPECT_EQ(contents(list), "1 2");
    EXPECT_EQ(list_shift(list, Item), &items[0]);
    EXPECT_EQ(contents(list), "2");
    EXPECT_EQ(list_pop(list, Item), &items[1]);
    EXPECT_EQ(contents(list), "");
    for (const Item &it : items)
        EXPECT_EQ(it.destroyed, 0);
}

// An empty list is an ordinary outcome and yields null without a log line. A null list is a
// caller's error and is logged, as the next test checks.
TEST_F(ListTest, PopAndShiftOfEmptyListAreSilentNull) {
    ktest::LogCapture log;
    EXPECT_EQ(list_pop_f(list), nullptr);
    EXPECT_EQ(list_shift_f(list), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(ListRefusal, PopAndShiftOfNullListAreLogged) {
    for (auto op : {list_pop_f, list_shift_f}) {
        ktest::LogCapture log;
        EXPECT_EQ(op(nullptr), nullptr);
        auto m = log.messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_TRUE(starts_with(m[0], "list is NULL at line "));
        EXPECT_EQ(m[1], "invalid list: NULL");
    }
}

// Covers the head, the middle, the tail and a node that is head and tail at once, since each of
// these updates a different set of links.
TEST_F(ListTest, RemoveNodeAtEachPosition) {
    const struct {
        int index; // node to remove from 1 2 3, or from a single 1 when -1
        const char *left;
    } cases[] = {{0, "2 3"}, {1, "1 3"}, {2, "1 2"}, {-1, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<Item> items = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        if (c.index < 0)
            items.resize(1);
        fill(items, count_destroy);
        // For index -1 the loop below does not run, so node stays at the start, which is the
        // single item left by the resize.
        LIST_NODE *node = list->start;
        for (int i = 0; i < c.index; i++)
            node = node->next;
        Item *expected = static_cast<Item *>(node->ptr);
        EXPECT_EQ(remove_list_node(list, node, Item), expected);
        EXPECT_EQ(contents(list), c.left);
        EXPECT_EQ(expected->destroyed, 0);
        // items ends with this pass while its nodes still carry count_destroy, so the list has to
        // be emptied before the next pass.
        ASSERT_TRUE(list_empty(list));
    }
}

TEST_F(ListTest, RemoveNodeRefusals) {
    Item it{1, 0, 0};
    // A zeroed node that belongs to no list. It is non-null, so the two refusals in the table come
    // from the list argument and not from the node.
    LIST_NODE stray{};
    const struct {
        LIST *list;
        LIST_NODE *node;
        const char *named, *message;
    } cases[] = {
        {nullptr, &stray, "list", "can't remove from NULL list"},
        {list, &stray, "list->start", "can't remove from NULL list->start"},
    };
    for (const auto &c : cases) {
        ktest::LogCapture log;
        EXPECT_EQ(remove_list_node_f(c.list, c.node), nullptr);
        auto m = log.messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_TRUE(starts_with(m[0], std::string(c.named) + " is NULL at line ")) << m[0];
        EXPECT_EQ(m[1], c.message);
    }
    // Pushed only after the loop, because the second case relies on the list still being empty.
    // With a node present, the null node argument is what gets refused.
    ASSERT_TRUE(list_push(list, &it, nullptr));
    {
        ktest::LogCapture log;
        EXPECT_EQ(remove_list_node_f(list, nullptr), nullptr);
        auto m = log.messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_TRUE(starts_with(m[0], "node is NULL at line ")) << m[0];
        EXPECT_EQ(m[1], "can't remove from NULL node");
    }
    EXPECT_EQ(contents(list), "1");
}

TEST_F(ListTest, EmptyRunsEachNodesOwnDestructorAndKeepsTheCap) {
    // Set directly on the field, as the fixture creates the list without a cap. Emptying must
    // reset the links and the count but not this.
    list->nb_max_items = 4;
    Item with1{1, 0, 0}, without{2, 0, 0}, with2{3, 0, 0};
    ASSERT_TRUE(list_push(list, &with1, count_destroy));
    ASSERT_TRUE(list_push(list, &without, nullptr));
    ASSERT_TRUE(list_push(list, &with2, count_destroy));
    EXPECT_TRUE(list_empty(list));
    EXPECT_EQ(with1.destroyed, 1);
    EXPECT_EQ(without.destroyed, 0);
    EXPECT_EQ(with2.destroyed, 1);
    EXPECT_EQ(contents(list), "");
    EXPECT_EQ(list->nb_max_items, 4);
    // ready for reuse
    EXPECT_TRUE(list_push(list, &without, nullptr));
    EXPECT_EQ(contents(list), "2");
}

// The function passed in replaces the nodes' own destructors. The one on b adds 100, so its count
// of 1 proves that it did not run, and a is handled although its node has none.
TEST_F(ListTest, EmptyWithFunctionOverridesNodeDestructors) {
    Item a{1, 0, 0}, b{2, 0, 0};
    ASSERT_TRUE(list_push(list, &a, nullptr));
    ASSERT_TRUE(list_push(list, &b, [](void *p) { static_cast<Item *>(p)->destroyed += 100; }));
    EXPECT_TRUE(list_empty_with_f(list, count_destroy));
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(b.destroyed, 1);
    EXPECT_EQ(contents(list), "");
}

TEST(ListRefusal, EmptyingNullListOrWithoutFunction) {
    // Runs the same checks through both entry points, which are expected to log the same two
    // lines.
    for (int with_f = 0; with_f < 2; with_f++) {
        ktest::LogCapture log;
        EXPECT_FALSE(with_f ? list_empty_with_f(nullptr, count_destroy) : list_empty(nullptr));
        auto m = log.messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_TRUE(starts_with(m[0], "list is NULL at line "));
        EXPECT_EQ(m[1], "list is NULL");
    }
    // a missing function is refused rather than called
    LIST *list = new_generic_list(0);
    Item a{1, 0, 0};
    ASSERT_TRUE(list_push(list, &a, count_destroy));
    {
        ktest::LogCapture log;
        EXPECT_FALSE(list_empty_with_f(list, nullptr));
        EXPECT_TRUE(log.contains("invalid free_fnct: NULL"));
    }
    // The refusal left the item linked and undestroyed, so list_destroy still finds it and runs
    // its own destructor once.
    EXPECT_EQ(contents(list), "1");
    EXPECT_TRUE(list_destroy(&list));
    EXPECT_EQ(a.destroyed, 1);
}

// An item that holds its own list (a child that knows its parent's
// children, say): its destructor looks at the list, takes the next item out
// of it, or adds one, while the list is being emptied. Before the nodes were
// taken out first, it read nodes already freed (AddressSanitizer: a
// heap-use-after-free in list_pop_f).
struct Member {
    LIST *list;
    // Starts at -1, a value no count can have, so an item whose destructor did not run is
    // recognisable.
    int seen_items; // what the list said while this item was destroyed
    void *popped;
    // Pushed onto the list by the destructor, or null to add nothing.
    Item *adds;
};

// The order matters: the count is noted first, then an item is popped, and the addition comes
// last. Otherwise the destructor would count or pop its own addition.
void member_destroy(void *p) {
    Member *m = static_cast<Member *>(p);
    m->seen_items = m->list->nb_items;
    m->popped = list_pop_f(m->list);
    if (m->adds) {
        EXPECT_TRUE(list_push(m->list, m->adds, count_destroy));
    }
}

TEST_F(ListTest, DestructorsMayUseTheirListWhileItIsEmptied) {
    Member first{list, -1, nullptr, nullptr}, second{list, -1, nullptr, nullptr};
    Item late{7, 0, 0};
    second.adds = &late;
    ASSERT_TRUE(list_push(list, &first, member_destroy));
    ASSERT_TRUE(list_push(list, &second, member_destroy));
    EXPECT_TRUE(list_empty(list));
    // Both destructors see 0 items, although second was still waiting when first was destroyed:
    // the nodes are detached before any destructor runs.
    EXPECT_EQ(first.seen_items, 0);
    EXPECT_EQ(first.popped, nullptr);
    EXPECT_EQ(second.seen_items, 0);
    // what a destructor adds stays, in a consistent list
    EXPECT_EQ(contents(list), "7");
    // list_empty destroys just the items it took out at the start, so this late arrival is still
    // linked and untouched.
    EXPECT_EQ(late.destroyed, 0);

    // list_destroy empties until nothing is left: what a destructor adds is destroyed too
    Item later{8, 0, 0};
    Member last{list, -1, nullptr, &later};
    ASSERT_TRUE(list_push(list, &last, member_destroy));
    // The list holds late and last here. Destroying last adds later, which has to be destroyed as
    // well before the list itself goes, so both counts end at 1.
    EXPECT_TRUE(list_destroy(&list));
    EXPECT_EQ(list, nullptr);
    // late stood in front of last in the list, yet the pop found nothing, as it had been detached
    // as well.
    EXPECT_EQ(last.popped, nullptr);
    EXPECT_EQ(late.destroyed, 1);
    EXPECT_EQ(later.destroyed, 1);
}

TEST(ListDestroy, DestroysOnceAndClearsTheCallersPointer) {
    ktest::LogCapture log;
    LIST *list = new_generic_list(0);
    Item a{1, 0, 0};
    ASSERT_TRUE(list_push(list, &a, count_destroy));
    EXPECT_TRUE(list_destroy(&list));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(log.text(), "");

    // The first call set the pointer to null, which turns a repeated destroy into a logged refusal
    // instead of a second free.
    EXPECT_FALSE(list_destroy(&list));
    auto m = log.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(starts_with(m[0], "(*list) is NULL at line ")) << m[0];
    EXPECT_EQ(m[1], "list already destroyed");
}

TEST_F(ListTest, ForeachVisitsInOrderAndSkipsANullList) {
    std::vector<Item> items = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    fill(items);
    std::vector<int> seen;
    list_foreach(node, list) {
        seen.push_back(static_cast<Item *>(node->ptr)->key);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    ktest::LogCapture log;
    LIST *missing = nullptr;
    int passes = 0;
    list_foreach(node, missing) {
        passes++;
    }
    EXPECT_EQ(passes, 0);
    // The macro puts the text of its argument into the message, so the variable's name appears in
    // it. Renaming the variable changes the expected line.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Error in list_foreach, missing is NULL"});
}

// The list argument of both loops and the nodes of link_node are evaluated
// once: lists[i++] walks one list.
TEST_F(ListTest, LoopAndLinkArgumentsAreEvaluatedOnce) {
    std::vector<Item> items = {{1, 0, 0}, {2, 0, 0}};
    fill(items);
    // The null second entry would expose a repeated evaluation: i would reach 2 and the loop would
    // go on with the wrong list.
    LIST *lists[2] = {list, nullptr};
    int i = 0, passes = 0;
    list_foreach(node, lists[i++]) passes++;
    EXPECT_EQ(i, 1);
    EXPECT_EQ(passes, 2);
    i = 0;
    // passes is not reset, so the two visits here bring it from 2 to 4.
    list_foreach_safe(node, next, lists[i++]) passes++;
    EXPECT_EQ(i, 1);
    EXPECT_EQ(passes, 4);

    LIST_NODE nodes[3] = {};
    LIST_NODE *chain[3] = {&nodes[0], &nodes[1], &nodes[2]};
    i = 0;
    // Only the first argument has a side effect. Evaluated twice, it would also reach chain[1] and
    // leave i at 2; instead nodes 0 and 2 are linked to each other directly.
    link_node(chain[i++], chain[2]);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(nodes[0].next, &nodes[2]);
    EXPECT_EQ(nodes[2].prev, &nodes[0]);
}

// Each case removes the nodes whose keys it names while walking 1 2 3 4 5;
// every node is still visited once, in order, and the links stay whole.
TEST_F(ListTest, SafeForeachLetsTheBodyRemoveTheCurrentNode) {
    const struct {
        std::vector<int> removed;
        const char *left;
    } cases[] = {
        {{}, "1 2 3 4 5"}, {{1}, "2 3 4 5"}, {{5}, "1 2 3 4"}, {{2, 4}, "1 3 5"}, {{1, 2, 3, 4, 5}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "removing " << c.removed.size() << " nodes");
        std::vector<Item> items = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
        fill(items);
        std::vector<int> seen;
        // next is fetched before the body runs, which is why the body may remove node. The item
        // itself lives in the vector, so it->key can still be read after the removal.
        list_foreach_safe(node, next, list) {
            const Item *it = static_cast<Item *>(node->ptr);
            seen.push_back(it->key);
            for (int key : c.removed) {
                if (key == it->key) {
                    EXPECT_EQ(remove_list_node_f(list, node), it);
                }
            }
        }
        // All five keys are expected in every case, even when the body removes every node, so a
        // removal neither skips nor repeats a neighbour.
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(contents(list), c.left);
        ASSERT_TRUE(list_empty(list));
    }

    ktest::LogCapture log;
    LIST *missing = nullptr;
    int passes = 0;
    list_foreach_safe(node, next, missing) {
        passes++;
    }
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Error in list_foreach_safe, missing is NULL"});
}

} // namespace

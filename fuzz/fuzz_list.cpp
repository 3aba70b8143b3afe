// LIST under a byte script of every operation: the four inserts (with and
// without a cap, with and without a destructor), pop, shift, removal of any
// node, both emptyings, destroy and re-create. A shadow vector replays each
// operation as documented (including the sorted inserts' walks); after every
// step the list must hold the shadow's items in order, and nb_items must
// equal both walks (next from start, prev from end). Items that the list
// hands back are freed here; items with a destructor are freed by the list
// when it is emptied, so a leak or a double free shows a destructor run the
// wrong number of times.
#include "fuzz_common.h"

#include <korvane/k_list.h>

#include <algorithm>

namespace {

struct Item {
    int key;
    bool owned_by_list; // stored with free() as its destructor
};

int by_key(const void *a, const void *b) {
    const int ka = ((const Item *)a)->key, kb = ((const Item *)b)->key;
    return (ka > kb) - (ka < kb);
}

struct Script {
    LIST *list = nullptr;
    std::vector<Item *> shadow;
    int cap = 0;

    void check() const {
        FUZZ_CHECK(list != nullptr);
        FUZZ_CHECK(list->nb_items == (int)shadow.size());
        FUZZ_CHECK(list->nb_max_items == cap);
        if (cap > 0)
            FUZZ_CHECK(list->nb_items <= cap);
        FUZZ_CHECK((list->start == nullptr) == (list->nb_items == 0));
        FUZZ_CHECK((list->end == nullptr) == (list->nb_items == 0));
        if (list->start)
            FUZZ_CHECK(list->start->prev == nullptr && list->end->next == nullptr);
        size_t n = 0;
        const LIST_NODE *last = nullptr;
        for (const LIST_NODE *node = list->start; node; last = node, node = node->next, n++) {
            FUZZ_CHECK(n < shadow.size());
            FUZZ_CHECK(node->ptr == shadow[n]);
            FUZZ_CHECK(node->prev == last);
            FUZZ_CHECK((node->destroy_func != nullptr) == shadow[n]->owned_by_list);
        }
        FUZZ_CHECK(n == shadow.size() && last == list->end);
        size_t back = 0;
        for (const LIST_NODE *node = list->end; node; node = node->prev)
            back++;
        FUZZ_CHECK(back == shadow.size());
        int walked = 0;
        list_foreach(node, list) {
            (void)node;
            walked++;
        }
        FUZZ_CHECK(walked == list->nb_items);
    }

    bool full() const { return cap > 0 && (int)shadow.size() >= cap; }

    // Before the list is emptied or destroyed: frees the items it will not
    // free itself (those without a destructor) and forgets them all.
    void before_emptying() {
        for (Item *item : shadow)
            if (!item->owned_by_list)
                free(item);
        shadow.clear();
    }
};

Item *new_item(kfuzz::Reader &in) {
    Item *item = (Item *)malloc(sizeof(Item));
    item->key = in.byte() % 16;
    item->owned_by_list = in.byte() & 1;
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    Script sc;
    sc.cap = in.byte() % 6;
    sc.list = new_generic_list(sc.cap ? sc.cap : -(int)in.byte());
    sc.check();

    for (int op = 0; op < 256 && !in.empty(); op++) {
        const uint8_t code = in.byte() % 12;
        switch (code) {
        case 0:   // list_push
        case 1:   // list_unshift
        case 2:   // list_push_sorted
        case 3: { // list_unshift_sorted
            Item *item = new_item(in);
            void (*destroy)(void *) = item->owned_by_list ? free : nullptr;
            const bool refused = sc.full();
            auto at = sc.shadow.end();
            int ok = FALSE;
            if (code == 0) {
                ok = list_push(sc.list, item, destroy);
            } else if (code == 1) {
                at = sc.shadow.begin();
                ok = list_unshift(sc.list, item, destroy);
            } else if (code == 2) {
                // from the end, step back while the new item sorts before the walked one
                auto it = sc.shadow.rbegin();
                while (it != sc.shadow.rend() && by_key(item, *it) < 0)
                    ++it;
                at = it.base();
                ok = list_push_sorted(sc.list, item, by_key, destroy);
            } else {
                // from the start, step on while the new item sorts after the walked one
                at = sc.shadow.begin();
                while (at != sc.shadow.end() && by_key(item, *at) > 0)
                    ++at;
                ok = list_unshift_sorted(sc.list, item, by_key, destroy);
            }
            FUZZ_CHECK(ok == (refused ? FALSE : TRUE));
            if (ok)
                sc.shadow.insert(at, item);
            else
                free(item);
            break;
        }
        case 4: { // a null item is never stored
            FUZZ_CHECK(list_push(sc.list, nullptr, free) == FALSE);
            FUZZ_CHECK(list_unshift(sc.list, nullptr, nullptr) == FALSE);
            break;
        }
        case 5: { // list_pop_f
            Item *item = (Item *)list_pop_f(sc.list);
            FUZZ_CHECK(item == (sc.shadow.empty() ? nullptr : sc.shadow.back()));
            if (item) {
                sc.shadow.pop_back();
                free(item);
            }
            break;
        }
        case 6: { // list_shift_f
            Item *item = (Item *)list_shift_f(sc.list);
            FUZZ_CHECK(item == (sc.shadow.empty() ? nullptr : sc.shadow.front()));
            if (item) {
                sc.shadow.erase(sc.shadow.begin());
                free(item);
            }
            break;
        }
        case 7: { // remove_list_node_f of the node at some index
            if (sc.shadow.empty()) {
                FUZZ_CHECK(remove_list_node_f(sc.list, sc.list->start) == nullptr);
                break;
            }
            const size_t index = in.byte() % sc.shadow.size();
            LIST_NODE *node = sc.list->start;
            for (size_t k = 0; k < index; k++)
                node = node->next;
            Item *item = (Item *)remove_list_node_f(sc.list, node);
            FUZZ_CHECK(item == sc.shadow[index]);
            sc.shadow.erase(sc.shadow.begin() + (long)index);
            free(item);
            break;
        }
        case 8: { // list_empty runs the nodes' own destructors
            sc.before_emptying();
            FUZZ_CHECK(list_empty(sc.list) == TRUE);
            break;
        }
        case 9: { // list_empty_with_f runs its function on every item
            FUZZ_CHECK(list_empty_with_f(sc.list, free) == TRUE);
            sc.shadow.clear();
            break;
        }
        case 10: { // destroy and start again with another cap
            sc.before_emptying();
            FUZZ_CHECK(list_destroy(&sc.list) == TRUE);
            FUZZ_CHECK(sc.list == nullptr);
            FUZZ_CHECK(list_destroy(&sc.list) == FALSE);
            sc.cap = in.byte() % 6;
            sc.list = new_generic_list(sc.cap);
            break;
        }
        case 11: { // the typed macros hand back the same items
            if (Item *item = list_pop(sc.list, Item)) {
                FUZZ_CHECK(item == sc.shadow.back());
                sc.shadow.pop_back();
                FUZZ_CHECK(list_push(sc.list, item, item->owned_by_list ? free : nullptr) == TRUE);
                sc.shadow.push_back(item);
            }
            break;
        }
        }
        sc.check();
    }
    sc.before_emptying();
    FUZZ_CHECK(list_destroy(&sc.list) == TRUE);
    return 0;
}

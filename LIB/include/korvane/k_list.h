/** @file
 * k_list.h: doubly linked list of untyped item pointers.
 *
 * A LIST holds nodes; each node stores one item pointer (never null) and an
 * optional destructor for it. The list never copies items. Invariants: the
 * list is empty exactly when start and end are null and nb_items is 0;
 * start->prev and end->next are null; following next from start visits
 * nb_items nodes and ends at end. nb_max_items caps nb_items (0: no cap).
 *
 * Ownership: every node is a heap block owned by the list. An item's
 * destructor runs only when the list is emptied (list_empty, list_destroy).
 * The removal operations (list_pop_f, list_shift_f, remove_list_node_f)
 * never run it: they hand the item back and the caller owns it from then on.
 *
 * Refusals leave the list untouched, return FALSE or null and log why.
 * Nothing here locks: a list belongs to one thread.
 */
#ifndef KORVANE_K_LIST_H
#define KORVANE_K_LIST_H

#include "k_common.h"

/** inclusion marker */
#define K_GENERIC_LIST

/** One stored item. */
typedef struct LIST_NODE {
    void *ptr;                    /**< the item, never null */
    void (*destroy_func)(void *); /**< run on ptr by list_empty / list_destroy; may be null */
    struct LIST_NODE *next;       /**< null on the last node */
    struct LIST_NODE *prev;       /**< null on the first node */
} LIST_NODE;

/** A doubly linked list of item pointers, optionally capped; it owns its
 * nodes, and an item only through its node's destructor. */
typedef struct LIST {
    int nb_items;     /**< number of nodes */
    int nb_max_items; /**< cap on nb_items, 0 means unlimited; never negative */
    LIST_NODE *start; /**< first node, null when empty */
    LIST_NODE *end;   /**< last node, null when empty */
} LIST;

K_BEGIN_DECLS

/** New empty list capped at max_items (0 or less: unlimited), or null after
 * the allocation failure line. Release with list_destroy. */
LIST *new_generic_list(int max_items);
/** New unlinked node holding ptr and destructor, or null (logged). Only the
 * insert operations need it. */
LIST_NODE *new_list_node(void *ptr, void (*destructor)(void *));

/** Appends ptr after the last node. TRUE; FALSE for a null list, a null
 * ptr, a full list or an allocation failure (list untouched, logged). */
int list_push(LIST *list, void *ptr, void (*destructor)(void *));
/** Prepends ptr before the first node. Same results as list_push. */
int list_unshift(LIST *list, void *ptr, void (*destructor)(void *));
/** Inserts ptr in order, searching from the end: ptr goes after every item
 * that compares equal. comparator(new item, item in list) is negative when
 * the new item sorts first. Same results as list_push, and FALSE (logged)
 * for a null comparator once the list holds an item to compare with. */
int list_push_sorted(LIST *list, void *ptr, int (*comparator)(const void *a, const void *b),
                     void (*destructor)(void *));
/** Inserts ptr in order, searching from the start: ptr goes before every
 * item that compares equal. Same results as list_push_sorted. */
int list_unshift_sorted(LIST *list, void *ptr, int (*comparator)(const void *a, const void *b),
                        void (*destructor)(void *));

/** Removes the last node and returns its item (now the caller's), without
 * running its destructor. Null for an empty list (silent) or a null list
 * (logged). */
void *list_pop_f(LIST *list);
/** Removes the first node; otherwise as list_pop_f. */
void *list_shift_f(LIST *list);
/** Unlinks and frees node, returns its item (now the caller's), without
 * running its destructor. node must belong to list; null (logged) for a
 * null list, an empty list or a null node. */
void *remove_list_node_f(LIST *list, LIST_NODE *node);

/** Frees every node, running each node's destructor (when set) on its item;
 * the cap is kept. TRUE; FALSE for a null list (logged). The nodes are
 * taken out of the list before the first destructor runs, so a destructor
 * may use the list: it finds it empty, and an item it adds stays in the
 * list (list_destroy empties it again until nothing is left, so a
 * destructor that adds an item every time it runs never lets it end). */
int list_empty(LIST *list);
/** As list_empty, but runs free_fnct on every item and ignores the nodes'
 * destructors. FALSE (logged, list untouched) for a null list or a null
 * free_fnct. */
int list_empty_with_f(LIST *list, void (*free_fnct)(void *));
/** Empties *list, frees it and sets *list to null. TRUE; FALSE (logged) when
 * *list is already null. */
int list_destroy(LIST **list);

K_END_DECLS

/** Makes node b follow node a (b->prev = a, then a->next = b); touches no LIST. */
static inline void k_link_node(LIST_NODE *a, LIST_NODE *b) {
    b->prev = a;
    a->next = b;
}
/** k_link_node(a, b) */
#define link_node(__A, __B) k_link_node((__A), (__B))

/** The first node of list for the loops below; null after their LOG_ERR line
 * "Error in <loop>, <list text> is NULL" for a null list. */
static inline LIST_NODE *k_list_first(const LIST *list, const char *loop, const char *text, const char *file,
                                      const char *func, int line) {
    if (list)
        return list->start;
    _k_log(LOG_ERR, file, func, line, "Error in %s, %s is NULL", loop, text);
    return NULL;
}

/** for-each over the nodes of list, declaring LIST_NODE *node. The next node
 * is read after the body, so the body must not remove the current node. A
 * null list is logged and the body runs zero times. A single for statement,
 * so it nests under an if without braces like any loop. */
#define list_foreach(__NODE, __LIST)                                                                         \
    for (LIST_NODE *__NODE = k_list_first((__LIST), "list_foreach", #__LIST, __FILE__, __func__, __LINE__);   \
         __NODE; __NODE = __NODE->next)

/** list_foreach that lets the body remove the current node: declares
 * LIST_NODE *node and *next, and reads next before the body runs, so the
 * body may unlink and free node (remove_list_node_f, then free the item).
 * The body must not insert nodes nor remove any other node. A null list is
 * logged and the body runs zero times; a single for statement, as
 * list_foreach. */
#define list_foreach_safe(__NODE, __NEXT, __LIST)                                                            \
    for (LIST_NODE *__NODE = k_list_first((__LIST), "list_foreach_safe", #__LIST, __FILE__, __func__, __LINE__), \
                   *__NEXT = __NODE ? __NODE->next : NULL;                                                   \
         __NODE; __NODE = __NEXT, __NEXT = __NODE ? __NODE->next : NULL)

/* Typed forms of the removal operations: */
/** list_pop_f's item as a TYPE * */
#define list_pop(__LIST, __TYPE) ((__TYPE *)list_pop_f(__LIST))
/** list_shift_f's item as a TYPE * */
#define list_shift(__LIST, __TYPE) ((__TYPE *)list_shift_f(__LIST))
/** remove_list_node_f's item as a TYPE * */
#define remove_list_node(__LIST, __NODE, __TYPE) ((__TYPE *)remove_list_node_f((__LIST), (__NODE)))

#endif /* KORVANE_K_LIST_H */

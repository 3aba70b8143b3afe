/* k_list.cpp: doubly linked list of untyped item pointers. */
#include "korvane/k_list.h"

// Keeps untyped item pointers in a doubly linked chain whose start, end and nb_items must change
// together. The inserts first pass insert_refused, then make a node and link it; the sorted ones
// leave an empty list and one extreme position to list_push or list_unshift. Pop, shift and node
// removal meet in unlink_node, which hands the item back without running its destructor, while
// emptying and destroying go through empty_nodes, which runs it.
LIST *new_generic_list(int max_items) {
    LIST *list = NULL;
    Malloc(list, LIST, 1);
    __k_assert(list, return NULL);
    list->nb_max_items = max_items > 0 ? max_items : 0;
    return list;
}

LIST_NODE *new_list_node(void *ptr, void (*destructor)(void *)) {
    LIST_NODE *node = NULL;
    Malloc(node, LIST_NODE, 1);
    __k_assert(node, k_log(LOG_ERR, "Error allocating node for ptr %p", ptr); return NULL);
    node->ptr = ptr;
    node->destroy_func = destructor;
    return node;
}

/* the refusals shared by the four inserts, before any node exists */
static int insert_refused(LIST *list, void *ptr) {
    __k_assert(list, k_log(LOG_ERR, "invalid list: NULL"); return TRUE);
    __k_assert(ptr, k_log(LOG_ERR, "invalid ptr: NULL"); return TRUE);
    // A limit of 0 means unbounded. With a limit of 3 the fourth insert is refused, and the list
    // stays as it was.
    if (list->nb_max_items > 0 && list->nb_items >= list->nb_max_items) {
        k_log(LOG_ERR, "list is full");
        return TRUE;
    }
    return FALSE;
}

int list_push(LIST *list, void *ptr, void (*destructor)(void *)) {
    if (insert_refused(list, ptr))
        return FALSE;
    LIST_NODE *node = new_list_node(ptr, destructor);
    __k_assert(node, k_log(LOG_ERR, "Couldn't allocate new node"); return FALSE);
    list->nb_items++;
    if (list->end) {
        link_node(list->end, node);
        list->end = node;
    } else {
        list->start = list->end = node;
    }
    return TRUE;
}

int list_unshift(LIST *list, void *ptr, void (*destructor)(void *)) {
    if (insert_refused(list, ptr))
        return FALSE;
    LIST_NODE *node = new_list_node(ptr, destructor);
    __k_assert(node, k_log(LOG_ERR, "Couldn't allocate new node"); return FALSE);
    list->nb_items++;
    if (list->start)
        link_node(node, list->start);
    else
        list->end = node;
    list->start = node;
    return TRUE;
}

int list_push_sorted(LIST *list, void *ptr, int (*comparator)(const void *a, const void *b),
                     void (*destructor)(void *)) {
    if (insert_refused(list, ptr))
        return FALSE;
    // The first item needs no comparison, so a null comparator is refused only once the list holds
    // something.
    if (!list->end)
        return list_push(list, ptr, destructor);

    __k_assert(comparator, k_log(LOG_ERR, "invalid comparator: NULL"); return FALSE);
    LIST_NODE *at = list->end;
    // Walks back from the end past items that sort after ptr and stops at an equal one, so equals
    // keep their order of insertion: 3 put into 1 3 3 5 passes 5 and lands after the second 3.
    while (at && comparator(ptr, at->ptr) < 0)
        at = at->prev;
    // No node exists yet at this point, since list_unshift makes its own and counts it.
    if (!at)
        return list_unshift(list, ptr, destructor);

    LIST_NODE *newnode = new_list_node(ptr, destructor);
    __k_assert(newnode, k_log(LOG_ERR, "Couldn't allocate new node"); return FALSE);
    // The successor is linked first, while at->next still names it; linking at to newnode replaces
    // that pointer.
    if (at->next)
        link_node(newnode, at->next);
    else
        list->end = newnode;
    link_node(at, newnode);
    list->nb_items++;
    return TRUE;
}

int list_unshift_sorted(LIST *list, void *ptr, int (*comparator)(const void *a, const void *b),
                        void (*destructor)(void *)) {
    if (insert_refused(list, ptr))
        return FALSE;
    if (!list->start)
        return list_unshift(list, ptr, destructor);

    __k_assert(comparator, k_log(LOG_ERR, "invalid comparator: NULL"); return FALSE);
    LIST_NODE *at = list->start;
    // The mirror walk stops at the first item that does not sort before ptr, so a new equal goes
    // ahead of the old ones: 3 put into 1 3 3 5 lands before the first 3.
    while (at && comparator(ptr, at->ptr) > 0)
        at = at->next;
    if (!at)
        return list_push(list, ptr, destructor);

    LIST_NODE *newnode = new_list_node(ptr, destructor);
    __k_assert(newnode, k_log(LOG_ERR, "Couldn't allocate new node"); return FALSE);
    // The predecessor must be linked while at->prev still leads to it.
    if (at->prev)
        link_node(at->prev, newnode);
    else
        list->start = newnode;
    link_node(newnode, at);
    list->nb_items++;
    return TRUE;
}

/* Unlinks node from list and frees it; returns its item. What the three
 * removals share: the first or last node, or any node, taken out alike. */
static void *unlink_node(LIST *list, LIST_NODE *node) {
    // The node's own neighbours tell whether it is an end, so node must belong to this list for
    // the ends and the count to stay right.
    if (node->prev && node->next) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    } else if (node->next) {
        node->next->prev = NULL;
        list->start = node->next;
    } else if (node->prev) {
        node->prev->next = NULL;
        list->end = node->prev;
    } else {
        list->start = list->end = NULL;
    }
    void *ptr = node->ptr;
    free(node);
    list->nb_items--;
    return ptr;
}

void *list_pop_f(LIST *list) {
    __k_assert(list, k_log(LOG_ERR, "invalid list: NULL"); return NULL);
    // Null can stand for an empty list because the inserts refuse null items.
    if (list->nb_items == 0 || !list->end)
        return NULL;
    return unlink_node(list, list->end);
}

void *list_shift_f(LIST *list) {
    __k_assert(list, k_log(LOG_ERR, "invalid list: NULL"); return NULL);
    if (list->nb_items == 0 || !list->start)
        return NULL;
    return unlink_node(list, list->start);
}

// The node is freed here, so a caller walking the list must read its next pointer beforehand.
void *remove_list_node_f(LIST *list, LIST_NODE *node) {
    __k_assert(list, k_log(LOG_ERR, "can't remove from NULL list"); return NULL);
    __k_assert(list->start, k_log(LOG_ERR, "can't remove from NULL list->start"); return NULL);
    __k_assert(list->end, k_log(LOG_ERR, "can't remove from NULL list->end"); return NULL);
    __k_assert(node, k_log(LOG_ERR, "can't remove from NULL node"); return NULL);
    return unlink_node(list, node);
}

/* Frees every node; free_fnct, when given, replaces the nodes' own
 * destructors. The chain is taken out of the list first: a destructor that
 * reaches the list (it holds the item that holds the list, say) finds it
 * empty and consistent, never a node already freed. */
static void empty_nodes(LIST *list, void (*free_fnct)(void *)) {
    LIST_NODE *node = list->start;
    list->end = list->start = NULL;
    list->nb_items = 0;
    while (node) {
        // Read before the node is freed, as the walk continues from it.
        LIST_NODE *next = node->next;
        void (*destroy)(void *) = free_fnct ? free_fnct : node->destroy_func;
        if (destroy)
            destroy(node->ptr);
        free(node);
        node = next;
    }
}

int list_empty(LIST *list) {
    __k_assert(list, k_log(LOG_ERR, "list is NULL"); return FALSE);
    empty_nodes(list, NULL);
    return TRUE;
}

int list_empty_with_f(LIST *list, void (*free_fnct)(void *)) {
    __k_assert(list, k_log(LOG_ERR, "list is NULL"); return FALSE);
    // Refused here because empty_nodes takes a null function as a request for the nodes' own
    // destructors.
    __k_assert(free_fnct, k_log(LOG_ERR, "invalid free_fnct: NULL"); return FALSE);
    empty_nodes(list, free_fnct);
    return TRUE;
}

int list_destroy(LIST **list) {
    __k_assert(list, k_log(LOG_ERR, "list already destroyed"); return FALSE);
    __k_assert((*list), k_log(LOG_ERR, "list already destroyed"); return FALSE);
    /* again while a destructor added items */
    do
        list_empty(*list);
    while ((*list)->nb_items > 0);
    // The count is 0 by now, so no node is left behind when the list itself goes.
    Free((*list));
    return TRUE;
}
